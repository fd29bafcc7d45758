#!/usr/bin/env bash
# A private Firebird 3 server for the tests that need several workstations on one server.
#
#   scripts/fbserver.sh start DIR [--soft]   start a server whose files all live in DIR
#   scripts/fbserver.sh stop DIR             stop it (safe to call when it never started)
#   scripts/fbserver.sh kill DIR             end it at once (SIGKILL), as a crash ends it
#   scripts/fbserver.sh status DIR           say whether it runs, and where
#
# The server runs as the current user from the distribution's program (/usr/sbin/firebird of
# the package firebird3.0-server) but with a configuration of its own: a free port on 127.0.0.1
# (never the service's 3050), its own security database made at start with SYSDBA and a known
# test password, and its own lock and temporary folders. The distribution's own service is never
# started, stopped or used (the server's own log goes where the distribution's build writes it,
# /var/log/firebird, and only when that is writable). After a start DIR holds:
#   port       the port the server listens on
#   password   SYSDBA's password
#   pid        the server's process id
# FB_SERVER_PORT=N asks for that port (a server started again where its clients knew it).
# When the server cannot start, start writes the reason to DIR/unavailable and fails; with
# --soft it exits 0 all the same, so that a test fixture can report the server tests as skipped.
set -euo pipefail

FB_LIB=${FB_LIB:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
FB_SERVER=${FB_SERVER:-/usr/sbin/firebird}
FB_ISQL=${FB_ISQL:-isql-fb}
TEST_PASSWORD=${FB_TEST_PASSWORD:-Brindova-test-1}
SERVICE_PORT=3050

usage() {
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

[ $# -ge 2 ] || usage
cmd=$1
dir=$2
soft=0
[ "${3:-}" = "--soft" ] && soft=1

port_busy() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# True when the process is still the server started from DIR (a recycled pid is left alone).
is_our_server() {
    local pid=$1 environ
    environ=$({ tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null) || return 1
    [[ $'\n'$environ$'\n' == *$'\n'"FIREBIRD=$root"$'\n'* ]]
}

# The environment under which the server reads its configuration from DIR and keeps its locks
# and temporary files there. The engine's modules come from the distribution's folders.
server_env() {
    exec env FIREBIRD="$root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" "$@"
}

write_config() {
    local port=$1
    # A server killed before (a crash, a test) leaves its lock tables behind, named after the
    # inodes of its databases: a security database made anew on a reused inode would meet the
    # old one's table ("File size is less than expected"). Nothing of this folder's server runs
    # now, so its locks and temporary files go.
    rm -rf "$root" "$dir/lock" "$dir/tmp"
    mkdir -p "$root/intl" "$dir/lock" "$dir/tmp"
    # The engine loads its modules by their real paths: the boot layout gets copies and
    # absolute module names rather than links into the distribution's folder.
    cp "$FB_LIB/intl/libfbintl.so" "$root/intl/"
    sed "s|\$(root)/intl|$root/intl|" "$FB_LIB/intl/fbintl.conf" >"$root/intl/fbintl.conf"
    cp "$FB_LIB/firebird.msg" "$root/"
    : >"$root/databases.conf"
    {
        for p in Engine12 Srp Legacy_Auth Legacy_UserManager fbtrace; do
            printf 'Plugin = %s {\n\tModule = %s/plugins/lib%s.so\n}\n' "$p" "$FB_LIB" "$p"
        done
    } >"$root/plugins.conf"
    cat >"$root/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
TempDirectories = $dir/tmp
UdfAccess = None
EOF
}

make_security_db() {
    rm -f "$dir/security3.fdb"
    printf "create database '%s';\ncreate user SYSDBA password '%s';\ncommit;\nquit;\n" \
        "$dir/security3.fdb" "$TEST_PASSWORD" |
        # Embedded and in the build's bootstrap mode, the one way to make the first user of
        # a new security database. Never for the server: there it would let anyone in as SYSDBA.
        (FIREBIRD_BOOT_BUILD=1 server_env "$FB_ISQL" -q -user SYSDBA >"$dir/isql.out" 2>&1)
    [ -s "$dir/security3.fdb" ] && ! grep -q "Statement failed" "$dir/isql.out"
}

# Stops the server (TERM, then KILL when it lingers); "stop_server KILL" ends it at once.
stop_server() {
    [ -f "$dir/pid" ] || return 0
    local pid signal=${1:-TERM}
    pid=$(cat "$dir/pid")
    if is_our_server "$pid"; then
        kill "-$signal" "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            is_our_server "$pid" || break
            sleep 0.1
        done
        if is_our_server "$pid"; then
            kill -KILL "$pid" 2>/dev/null || true
            sleep 0.2
        fi
    fi
    rm -f "$dir/pid" "$dir/port"
}

fail() {
    echo "$1" >"$dir/unavailable"
    echo "fbserver: $1" >&2
    stop_server
    [ $soft -eq 1 ] && exit 0
    exit 1
}

start_server() {
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    root=$dir/root
    stop_server
    rm -f "$dir/unavailable"
    [ -x "$FB_SERVER" ] || fail "no Firebird server program at $FB_SERVER (package firebird3.0-server)"
    command -v "$FB_ISQL" >/dev/null || fail "no $FB_ISQL (package firebird3.0-utils)"
    [ -f "$FB_LIB/plugins/libEngine12.so" ] || fail "no Firebird engine in $FB_LIB"

    local attempt port pid
    for attempt in 1 2 3 4 5; do
        # A free port away from the service's, so that parallel runs do not meet.
        port=${FB_SERVER_PORT:-$((20000 + (RANDOM * 32768 + RANDOM) % 40000))}
        [ "$port" -eq $SERVICE_PORT ] && continue
        port_busy "$port" && continue
        write_config "$port"
        make_security_db || fail "cannot create the security database: $(tr '\n' ' ' <"$dir/isql.out")"
        # Started in the background with no terminal and no inherited output, so that whoever
        # runs this script (CTest) does not wait for the server.
        (cd "$dir" && server_env "$FB_SERVER" >"$dir/server.out" 2>&1 </dev/null) &
        pid=$!
        echo "$pid" >"$dir/pid"
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            if port_busy "$port" && is_our_server "$pid"; then
                echo "$port" >"$dir/port"
                echo "$TEST_PASSWORD" >"$dir/password"
                echo "$port"
                return 0
            fi
            sleep 0.1
        done
        # Someone else took the port meanwhile, or the server gave up: try another port.
        stop_server
    done
    fail "the Firebird server did not start (see $dir/server.out)"
}

case "$cmd" in
start) start_server ;;
stop | kill)
    [ -d "$dir" ] || exit 0
    dir=$(cd "$dir" && pwd)
    root=$dir/root
    if [ "$cmd" = kill ]; then stop_server KILL; else stop_server; fi
    ;;
status)
    dir=$(cd "$dir" && pwd)
    root=$dir/root
    if [ -f "$dir/pid" ] && is_our_server "$(cat "$dir/pid")"; then
        echo "running on 127.0.0.1/$(cat "$dir/port")"
    elif [ -f "$dir/unavailable" ]; then
        echo "unavailable: $(cat "$dir/unavailable")"
        exit 1
    else
        echo "not running"
        exit 1
    fi
    ;;
*) usage ;;
esac
