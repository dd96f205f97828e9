#!/usr/bin/env bash
# Throwaway PostgreSQL servers for the record library's tests, sourced by scripts/test:
# lumo_start_postgres BUILD starts two (the postgresql package's initdb and pg_ctl, as the
# postgres user when run as root), each on a free local port, with its data and socket folder
# under BUILD and trust authentication, and exports their URLs; lumo_stop_postgres stops them.
# - LUMO_TEST_PG_URL (BUILD/pgtest): the server every PostgreSQL test uses, each test with a
#   database of its own.
# - LUMO_TEST_PG_STOP_URL (BUILD/pgtest-stop): the server of the tests that stop one of its
#   processes (SIGSTOP) to play a server that stopped answering. A stopped backend holds up
#   every DROP DATABASE of its server, whatever the database (the server waits for each of its
#   processes to let go of the dropped files), so on the shared server it would hold every
#   other test at its end; so these tests leave their databases to the server's end instead
#   of dropping them, and run side by side (tests/library/TestLibraries.h).
# A server finds a deadlock a tenth of a second into a lock wait, not after its default second:
# the tests of crossed writers wait for that.
# Where no server can be started, the URL stays unset: the PostgreSQL tests say so and are
# skipped, and the stopping tests use LUMO_TEST_PG_URL.

lumo_pg_dirs=()
lumo_pg_tmps=()
lumo_pg_run=()
lumo_pg_bin=""

# lumo_pg_folder BUILD NAME: prints the data and socket folder of one server.
lumo_pg_folder() {
  local dir="$1/$2"
  # The server's user must reach its folder, and a socket's path is short (about 100 bytes):
  # a build tree elsewhere (a private temporary folder, a deep path) gets a folder in /tmp.
  if [[ ${#dir} -gt 60 ]] ||
      { [[ ${#lumo_pg_run[@]} -gt 0 ]] && ! "${lumo_pg_run[@]}" test -x "$1"; }; then
    dir="$(mktemp -d "/tmp/lumo-$2.XXXXXX")"
  fi
  echo "$dir"
}

# lumo_pg_init DIR: makes a fresh cluster in DIR/data and picks its port (DIR/port).
lumo_pg_init() {
  local dir="$1" port
  rm -rf "$dir/data" "$dir/socket"
  mkdir -p "$dir/data" "$dir/socket"
  if [[ ${#lumo_pg_run[@]} -gt 0 ]]; then chown -R postgres: "$dir"; fi
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null || echo 55432)"
  echo "$port" >"$dir/port"
  "${lumo_pg_run[@]}" "$lumo_pg_bin/initdb" -D "$dir/data" -U lumo -A trust --no-sync \
    >"$dir/initdb.log" 2>&1
}

# lumo_pg_serve DIR VARIABLE: starts the server of DIR and exports VARIABLE as its URL.
lumo_pg_serve() {
  local dir="$1" variable="$2" port
  port="$(cat "$dir/port")"
  if ! "${lumo_pg_run[@]}" "$lumo_pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-p $port -k $dir/socket -c listen_addresses=127.0.0.1 -c fsync=off -c deadlock_timeout=100ms" \
      start >/dev/null; then
    echo "PostgreSQL did not start (see $dir/server.log): $variable stays unset"
    return 1
  fi
  lumo_pg_dirs+=("$dir")
  export "$variable=postgresql://lumo@127.0.0.1:$port/postgres"
  echo "PostgreSQL for the library tests: $variable=${!variable}"
}

lumo_start_postgres() {
  local build
  build="$(cd "$1" && pwd)" || return 0
  lumo_pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [[ -z "$lumo_pg_bin" || ! -x "$lumo_pg_bin/initdb" ]]; then
    echo "PostgreSQL (initdb) is not installed: the PostgreSQL library tests will be skipped"
    return 0
  fi
  lumo_pg_run=()
  if [[ $(id -u) -eq 0 ]]; then
    # initdb refuses to run as root.
    lumo_pg_run=(runuser -u postgres --)
  fi
  local shared stop
  shared="$(lumo_pg_folder "$build" pgtest)"
  stop="$(lumo_pg_folder "$build" pgtest-stop)"
  for dir in "$shared" "$stop"; do
    if [[ "$dir" == /tmp/lumo-* ]]; then lumo_pg_tmps+=("$dir"); fi
  done
  # The two clusters are made at once: initdb is most of a server's start.
  lumo_pg_init "$shared" &
  local sharedInit=$!
  lumo_pg_init "$stop" &
  local stopInit=$!
  if ! wait "$sharedInit"; then
    echo "PostgreSQL's initdb failed (see $shared/initdb.log): the PostgreSQL library tests will be skipped"
    wait "$stopInit" || true
    return 0
  fi
  lumo_pg_serve "$shared" LUMO_TEST_PG_URL || return 0
  if wait "$stopInit"; then
    lumo_pg_serve "$stop" LUMO_TEST_PG_STOP_URL || true
  else
    echo "PostgreSQL's initdb failed (see $stop/initdb.log): the tests that stop a server process use LUMO_TEST_PG_URL"
  fi
}

lumo_stop_postgres() {
  local dir
  for dir in "${lumo_pg_dirs[@]}"; do
    "${lumo_pg_run[@]}" "$lumo_pg_bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  done
  lumo_pg_dirs=()
  for dir in "${lumo_pg_tmps[@]}"; do
    rm -rf "$dir"
  done
  lumo_pg_tmps=()
}
