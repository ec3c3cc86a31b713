#!/usr/bin/env bash
# An isolated test LAN: a bridge and N hosts, each in a network namespace of its own, nothing
# connected to a real interface. Source this file, then:
#   lan_up N            create hosts 1..N with addresses 10.231.X.1 .. 10.231.X.N on a /24
#   lan_exec I CMD...   run CMD on host I (with its own config, runtime and temp folders)
#   lan_addr I          the address of host I
#   lan_add_behind I GATE NET NAME
#                       host I alone on subnet NET, reached only through host GATE
#   lan_down            remove everything (also called on exit)
# The hosts' folders go below LAN_TMP (default /tmp; /dev/shm puts them on tmpfs).
# Needs root and iproute2: without them the test ends with status 77, which CTest reports as
# skipped. Fails loudly when namespaces cannot be created.

LAN_ID="${LAN_ID:-mx$$}"
LAN_SUBNET="${LAN_SUBNET:-10.231.$(( $$ % 200 + 20 ))}"
LAN_HOSTS=0
LAN_WORK=""

lan_addr() { echo "${LAN_SUBNET}.$1"; }
lan_ns() { echo "${LAN_ID}-h$1"; }

lan_down() {
    local i
    for ((i = 1; i <= LAN_HOSTS; i++)); do
        ip netns pids "$(lan_ns "$i")" 2>/dev/null | xargs -r kill -9 2>/dev/null
        ip netns del "$(lan_ns "$i")" 2>/dev/null
    done
    ip netns del "${LAN_ID}-br" 2>/dev/null
    [ -n "$LAN_WORK" ] && rm -rf "$LAN_WORK"
    LAN_HOSTS=0
}

lan_up() {
    local count=$1 i ns
    if [ "$(id -u)" != 0 ]; then
        echo "netlan: skipped, the test LAN's network namespaces need root" >&2
        exit 77
    fi
    if ! command -v ip >/dev/null; then
        echo "netlan: skipped, iproute2 (ip) is missing" >&2
        exit 77
    fi
    trap lan_down EXIT
    # A test killed by its time-out still removes its namespaces.
    trap 'exit 1' TERM INT HUP
    LAN_WORK=$(mktemp -d "${LAN_TMP:-/tmp}/${LAN_ID}.XXXX")
    ip netns add "${LAN_ID}-br" || { echo "netlan: cannot create a network namespace" >&2; return 1; }
    ip -n "${LAN_ID}-br" link add br0 type bridge && ip -n "${LAN_ID}-br" link set br0 up || return 1
    for ((i = 1; i <= count; i++)); do
        ns=$(lan_ns "$i")
        ip netns add "$ns" || return 1
        LAN_HOSTS=$i
        ip link add veth0 netns "$ns" type veth peer name "p$i" netns "${LAN_ID}-br" || return 1
        ip -n "${LAN_ID}-br" link set "p$i" master br0
        ip -n "${LAN_ID}-br" link set "p$i" up
        ip -n "$ns" addr add "$(lan_addr "$i")/24" dev veth0
        ip -n "$ns" link set veth0 up
        ip -n "$ns" link set lo up
        mkdir -p "$LAN_WORK/h$i/config" "$LAN_WORK/h$i/tmp" "$LAN_WORK/h$i/runtime" "$LAN_WORK/h$i/data"
        chmod 700 "$LAN_WORK/h$i/runtime"
    done
}

# Host I on a subnet of its own (NET.0/24, as NET.2), joined by a veth pair to host GATE only
# (which gets NET.1 on interface NAME): a remote site, or a relay's second LAN.
# lan_add_behind I GATE NET NAME
lan_add_behind() {
    local i=$1 gate=$2 net=$3 name=$4
    ip netns add "$(lan_ns "$i")" || return 1
    LAN_HOSTS=$i
    ip link add "$name" netns "$(lan_ns "$gate")" type veth peer name veth0 netns "$(lan_ns "$i")" ||
        return 1
    ip -n "$(lan_ns "$gate")" addr add "$net.1/24" dev "$name"
    ip -n "$(lan_ns "$gate")" link set "$name" up
    ip -n "$(lan_ns "$i")" addr add "$net.2/24" dev veth0
    ip -n "$(lan_ns "$i")" link set veth0 up
    ip -n "$(lan_ns "$i")" link set lo up
    mkdir -p "$(lan_home "$i")/config" "$(lan_home "$i")/tmp" "$(lan_home "$i")/runtime"
    chmod 700 "$(lan_home "$i")/runtime"
}

# Host I's own folder, for its settings, logs and output.
lan_home() { echo "$LAN_WORK/h$1"; }

lan_exec() {
    local i=$1
    shift
    local home="$LAN_WORK/h$i"
    ip netns exec "$(lan_ns "$i")" env XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
        XDG_DATA_HOME="$home/data" TMPDIR="$home/tmp" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$@"
}
