#!/usr/bin/env bash
# A throwaway PostgreSQL server for the record library's tests, sourced by scripts/test:
# lumo_start_postgres BUILD starts one (the postgresql package's initdb and pg_ctl, as the
# postgres user when run as root) on a free local port, with its data and socket folder in
# BUILD/pgtest and trust authentication, and exports LUMO_TEST_PG_URL; lumo_stop_postgres
# stops it. Where no server can be started, LUMO_TEST_PG_URL stays unset and the PostgreSQL
# tests say so and are skipped.

lumo_pg_dir=""
lumo_pg_tmp=""
lumo_pg_run=()
lumo_pg_bin=""

lumo_start_postgres() {
  local build
  build="$(cd "$1" && pwd)" || return 0
  lumo_pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [[ -z "$lumo_pg_bin" || ! -x "$lumo_pg_bin/initdb" ]]; then
    echo "PostgreSQL (initdb) is not installed: the PostgreSQL library tests will be skipped"
    return 0
  fi
  lumo_pg_dir="$build/pgtest"
  lumo_pg_run=()
  if [[ $(id -u) -eq 0 ]]; then
    # initdb refuses to run as root.
    lumo_pg_run=(runuser -u postgres --)
  fi
  # The server's user must reach its folder, and a socket's path is short (about 100 bytes):
  # a build tree elsewhere (a private temporary folder, a deep path) gets a folder in /tmp.
  if [[ ${#lumo_pg_dir} -gt 60 ]] ||
      { [[ ${#lumo_pg_run[@]} -gt 0 ]] && ! "${lumo_pg_run[@]}" test -x "$build"; }; then
    lumo_pg_dir="$(mktemp -d /tmp/lumo-pgtest.XXXXXX)"
    lumo_pg_tmp="$lumo_pg_dir"
  fi
  rm -rf "$lumo_pg_dir/data" "$lumo_pg_dir/socket"
  mkdir -p "$lumo_pg_dir/data" "$lumo_pg_dir/socket"
  if [[ ${#lumo_pg_run[@]} -gt 0 ]]; then chown -R postgres: "$lumo_pg_dir"; fi
  local port
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null || echo 55432)"
  if ! "${lumo_pg_run[@]}" "$lumo_pg_bin/initdb" -D "$lumo_pg_dir/data" -U lumo -A trust \
      --no-sync >"$lumo_pg_dir/initdb.log" 2>&1; then
    echo "PostgreSQL's initdb failed (see $lumo_pg_dir/initdb.log): the PostgreSQL library tests will be skipped"
    lumo_pg_dir=""
    return 0
  fi
  if ! "${lumo_pg_run[@]}" "$lumo_pg_bin/pg_ctl" -D "$lumo_pg_dir/data" -l "$lumo_pg_dir/server.log" -w \
      -o "-p $port -k $lumo_pg_dir/socket -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null; then
    echo "PostgreSQL did not start (see $lumo_pg_dir/server.log): the PostgreSQL library tests will be skipped"
    lumo_pg_dir=""
    return 0
  fi
  export LUMO_TEST_PG_URL="postgresql://lumo@127.0.0.1:$port/postgres"
  echo "PostgreSQL for the library tests: $LUMO_TEST_PG_URL"
}

lumo_stop_postgres() {
  if [[ -n "$lumo_pg_dir" ]]; then
    "${lumo_pg_run[@]}" "$lumo_pg_bin/pg_ctl" -D "$lumo_pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
    lumo_pg_dir=""
  fi
  if [[ -n "$lumo_pg_tmp" ]]; then
    rm -rf "$lumo_pg_tmp"
    lumo_pg_tmp=""
  fi
}
