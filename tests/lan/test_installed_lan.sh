#!/usr/bin/env bash
# The installed terminal program (from the Debian package, no --home: it must find its data in
# /usr/share/murmurax and write its logs in the user's data folder) and a copy from the build
# tree see each other join and talk, in an isolated test LAN.
#   tests/lan/test_installed_lan.sh INSTALLED_CLI BUILD_CLI DATA
set -u
INSTALLED=$1
CLI=$2
DATA=$3
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"
lan_up 2 || exit 1
fail=0
check() { "$@" || fail=1; }

# Host 1: the installed program as a user would start it, its own HOME for the data folder.
home1=$(lan_home 1)
mkdir -p "$home1/user"
printf '[General]\nNick=Installed\nIPAddress=%s\n' "$(lan_addr 1)" > "$home1/settings.ini"
mkfifo "$home1/in"
(lan_exec 1 env HOME="$home1/user" XDG_DATA_HOME="$home1/user/data" \
    "$INSTALLED" --json --settings "$home1/settings.ini" < "$home1/in" > "$home1/out.jsonl" \
    2> "$home1/err.txt") &
installed_pid=$!
exec {installed_fd}> "$home1/in"
# Known to copies.sh, so that later copies do not hold this input open and copy_close ends it.
COPY_PID[1]=$installed_pid
COPY_FD[1]=$installed_fd

# Copy 1 listens before copy 2 announces itself, so that it hears the join itself.
check copy_wait 1 '"state":"running"'
copy_start 2 Built
check copy_wait 2 '"state":"running"'
check copy_wait_user 1 Built
check copy_wait_user 2 Installed
echo "hello from the package" >&"$installed_fd"
check copy_wait 2 "[Installed]   hello from the package"
copy_say 2 "hello from the build tree"
check copy_wait 1 "[Built]   hello from the build tree"
# The installed copy read its language file (a joined line in its words) and logs for its user.
check copy_wait 1 "Built ("
copy_close 1
copy_close 2
logs=$(find "$home1/user/data" -name '*.log' -path '*logs*' 2>/dev/null | head -1)
[ -n "$logs" ] && grep -q "hello from the build tree" "$logs" ||
    { echo "the installed copy wrote no day log in the user's data folder"; fail=1; }
if [ $fail != 0 ]; then
    for i in 1 2; do echo "== copy $i"; cat "$(lan_home $i)/out.jsonl" "$(lan_home $i)/err.txt"; done
fi
[ $fail = 0 ] && echo "installed lan: ok"
exit $fail
