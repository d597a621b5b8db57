#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the shop's backend, in a temporary
# folder, reached only through a Unix socket in that folder (nothing listens
# on the network). It holds the database "qem_template": the platform's part
# (supabase/local) and the migrations, from which each user of the cluster
# clones a database of its own in milliseconds.
#
# usage: pg_cluster.sh start POINTER   makes the cluster; POINTER receives its folder
#        pg_cluster.sh stop POINTER    stops it and removes its folder
#        pg_cluster.sh prove           a cluster of its own, the seed, the pgTAP
#                                      suites of supabase/tests/database, then away
#
# PostgreSQL refuses to run as root: run as root, the cluster belongs to an
# unprivileged user (QEM_PG_USER, "nobody" by default).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
supabase=$(cd "$here/../../../supabase" && pwd)

bin=${QEM_PG_BIN:-}
if [ -z "$bin" ]; then
  for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/initdb" ] && { bin=$candidate; break; }
  done
fi
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pg_cluster: PostgreSQL's server programs are missing (scripts/setup installs postgresql-15)" >&2
  exit 1
fi

as_owner=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=${QEM_PG_USER:-nobody}
  as_owner=(runuser -u "$owner" --)
fi

sql() { # DIR DATABASE psql-arguments...
  local dir=$1 db=$2
  shift 2
  PGOPTIONS='-c client_min_messages=warning' psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d "$db" "$@"
}

stop_folder() {
  local dir=$1
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  case "$dir" in */qem-pg.*) ;; *) echo "pg_cluster: refusing to remove $dir" >&2; return 1 ;; esac
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

build_template() { # DIR
  local dir=$1 file
  sql "$dir" postgres -c 'create database qem_template' || return 1
  for file in "$supabase"/local/*.sql "$supabase"/migrations/*.sql; do
    sql "$dir" qem_template -1 -f "$file" || return 1
  done
  sql "$dir" postgres -c 'alter database qem_template is_template true'
}

start_cluster() { # prints the folder
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/qem-pg.XXXXXX")
  chmod 0700 "$dir"
  [ ${#as_owner[@]} -gt 0 ] && chown "$owner" "$dir"
  if ! "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust --no-sync -E UTF8 \
        --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    stop_folder "$dir"
    return 1
  fi
  # A test cluster: durability is worth nothing here, speed is.
  if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses= -c fsync=off -c full_page_writes=off -c synchronous_commit=off -c max_connections=300" \
        start >/dev/null; then
    cat "$dir/server.log" >&2
    stop_folder "$dir"
    return 1
  fi
  if ! build_template "$dir" >&2; then
    stop_folder "$dir"
    return 1
  fi
  echo "$dir"
}

case "${1:-}" in
  start)
    pointer=${2:?pointer file}
    # A cluster left by an interrupted run goes first.
    [ -f "$pointer" ] && stop_folder "$(cat "$pointer")"
    dir=$(start_cluster)
    echo "$dir" >"$pointer.new" && mv "$pointer.new" "$pointer"
    ;;
  stop)
    pointer=${2:?pointer file}
    [ -f "$pointer" ] && stop_folder "$(cat "$pointer")"
    rm -f "$pointer"
    ;;
  prove)
    dir=$(start_cluster)
    trap 'stop_folder "$dir"' EXIT
    sql "$dir" postgres -c 'create database qem_test template qem_template'
    sql "$dir" qem_test -1 -f "$supabase/seed.sql"
    pg_prove --failures -h "$dir" -U postgres -d qem_test "$supabase"/tests/database/*.test.sql
    ;;
  *)
    sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
