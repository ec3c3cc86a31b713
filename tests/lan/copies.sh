#!/usr/bin/env bash
# Runs copies of murmurax-cli on the hosts of netlan.sh. Source netlan.sh first, then this, and set
#   CLI   the murmurax-cli program
#   DATA  the folder with lngs/
# Functions:
#   copy_start I NICK [KEY=VALUE...]   start a copy on host I with its own settings (JSON output);
#                                      COPY_EXTRA[I] holds further program options, if any
#   copy_say I TEXT                    type a line into copy I
#   copy_close I                       end copy I's input (an orderly close) and wait for it
#   copy_term I                        send copy I SIGTERM (an orderly close) and wait for it
#   copy_kill I                        kill copy I at once (no leave packet)
#   copy_wait I TEXT [SECONDS]         wait until copy I's output contains TEXT (default 15 s)
#   copy_wait_user I NICK              wait until copy I has added NICK to its user list
#   copy_wait_count I TEXT N [SECONDS] wait until TEXT stands in N lines of copy I's output
#   copy_count I TEXT                  how many output lines of copy I contain TEXT
#   copy_out I                         copy I's output file
#   tcount I DIR ACTION                how many transfer events with direction DIR and ACTION
#                                      copy I reported
#   twait I DIR ACTION N [SECONDS]     wait until there are N of them (default 30 s)

declare -A COPY_PID COPY_FD COPY_EXTRA
DATA=$(cd "$DATA" && pwd)

copy_out() { echo "$(lan_home "$1")/out.jsonl"; }

copy_start() {
    local i=$1 nick=$2 home
    shift 2
    home=$(lan_home "$i")
    mkdir -p "$home/prog"
    ln -sfn "$DATA/lngs" "$home/prog/lngs"
    {
        echo "[General]"
        echo "Nick=$nick"
        echo "IPAddress=$(lan_addr "$i")"
        local setting
        for setting in "$@"; do echo "$setting"; done
    } > "$home/settings.ini"
    rm -f "$home/in"
    mkfifo "$home/in"
    rm -f "$home/pid"
    # The shell in between records the program's own pid (lan_exec runs in a subshell).
    # Other copies' input pipes are closed in the child, or they would never see their end.
    (
        for fd in "${COPY_FD[@]}"; do eval "exec $fd>&-"; done
        lan_exec "$i" sh -c 'echo $$ > "$0"; exec "$@"' "$home/pid" \
            "$CLI" --json --settings "$home/settings.ini" --home "$home/prog" ${COPY_EXTRA[$i]:-}
    ) < "$home/in" >> "$home/out.jsonl" 2>> "$home/err.txt" &
    COPY_PID[$i]=$!
    # Hold the pipe open for writing until copy_close.
    exec {fd}> "$home/in"
    COPY_FD[$i]=$fd
}

copy_say() { echo "$2" >&"${COPY_FD[$1]}"; }

copy_close() {
    local i=$1
    exec {COPY_FD[$i]}>&-
    wait "${COPY_PID[$i]}"
}

# Sends SIGTERM to copy I (as a logout does) and waits for it to end.
copy_term() {
    local i=$1
    kill -TERM "$(cat "$(lan_home "$i")/pid")" 2>/dev/null
    wait "${COPY_PID[$i]}"
    exec {COPY_FD[$i]}>&-
}

copy_kill() {
    local i=$1
    kill -9 "$(cat "$(lan_home "$i")/pid")" 2>/dev/null
    wait "${COPY_PID[$i]}" 2>/dev/null
    exec {COPY_FD[$i]}>&-
}

copy_wait() {
    local i=$1 text=$2 seconds=${3:-15} deadline
    deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        grep -qF -- "$text" "$(copy_out "$i")" 2>/dev/null && return 0
        if ! kill -0 "${COPY_PID[$i]}" 2>/dev/null; then
            echo "copy $i ended before '$text' appeared" >&2
            return 1
        fi
        sleep 0.2
    done
    echo "copy $i: no '$text' within ${seconds}s" >&2
    return 1
}

# Waits until copy I lists NICK as added to its user list.
copy_wait_user() {
    copy_wait "$1" "\"nick\":\"$2\"" "${3:-15}" && grep '"action":"added"' "$(copy_out "$1")" | grep -qF "\"nick\":\"$2\"" && return 0
    echo "copy $1: $2 was never added" >&2
    return 1
}

# Waits until TEXT stands in COUNT lines of copy I's output.
copy_wait_count() {
    local i=$1 text=$2 count=$3 seconds=${4:-15} deadline
    deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        [ "$(copy_count "$i" "$text")" -ge "$count" ] && return 0
        sleep 0.2
    done
    echo "copy $i: '$text' not $count times within ${seconds}s" >&2
    return 1
}

copy_count() { grep -cF -- "$2" "$(copy_out "$1")" 2>/dev/null; }

# Transfer events of copy I with direction DIR and action ACTION (JSON keys come sorted).
tcount() {
    grep -F '"event":"transfer"' "$(copy_out "$1")" | grep -F "\"action\":\"$3\"" |
        grep -cF "\"direction\":\"$2\""
}
twait() {
    local i=$1 dir=$2 action=$3 count=$4 seconds=${5:-30} deadline
    deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        [ "$(tcount "$i" "$dir" "$action")" -ge "$count" ] && return 0
        sleep 0.2
    done
    echo "copy $i: not $count '$dir $action' transfer events within ${seconds}s" >&2
    return 1
}
