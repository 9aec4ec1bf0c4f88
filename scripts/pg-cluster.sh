#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests, in a fresh temporary folder.
#
#   pg-cluster.sh start [--tcp] [DATABASE...]
#       Makes the folder (mktemp -d), creates a cluster in it, starts the
#       server and creates the databases (default: skyturret). Prints one
#       libpq connection URL per database on stdout, in the order given; the
#       folder is the URL's host without its "/socket".
#       With --tcp the server also listens on 127.0.0.1 on a free port, and
#       one more line follows: a URL of the first database over TCP.
#   pg-cluster.sh stop FOLDER|URL
#       Stops that server and removes its folder.
#
# The server never runs as root: run by root, the cluster belongs to the
# existing user "nobody" (initdb and pg_ctl run through setpriv); run by
# anyone else, to that user. No user is created and nothing is written
# outside the folder.
#
# Authentication: the Unix socket (in the folder, which only the cluster's
# owner may enter, mode 0700) trusts its peers, because reaching it already
# takes the owner's rights or root's. TCP on 127.0.0.1 is open to every local
# user, so it asks for a password (scram-sha-256): a random one generated
# here, kept only in the folder's pgpass file (mode 0600) that the TCP URL
# names through `passfile`, so no URL and no log carries it.
set -Eeuo pipefail

die() { echo "pg-cluster: $*" >&2; exit 1; }

find_bindir() {
  local dir
  for dir in "${SKYTURRET_PG_BINDIR:-}" /usr/lib/postgresql/15/bin "$(pg_config --bindir 2>/dev/null || true)"; do
    if [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return
    fi
  done
  die "no PostgreSQL server binaries (initdb, pg_ctl) in /usr/lib/postgresql/15/bin; install the package postgresql"
}

# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME="$folder" "$@"
  else
    "$@"
  fi
}

# The folder of a URL made by start, or the folder itself; refuses anything
# this script did not make.
folder_of() {
  local arg="$1" dir
  case "$arg" in
    postgresql:*|postgres:*)
      dir="${arg#*host=}"
      [ "$dir" != "$arg" ] || die "no host= in that URL"
      dir="${dir%%&*}"
      dir="${dir%/socket}"
      ;;
    *) dir="$arg" ;;
  esac
  [ -f "$dir/skyturret-pg-cluster" ] || die "$dir is not a folder made by pg-cluster.sh start"
  echo "$dir"
}

free_port() {
  local port tries=0
  while [ "$tries" -lt 200 ]; do
    port=$((20000 + RANDOM % 40000))
    # Bash's /dev/tcp connects: a refusal means nobody listens there.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
    tries=$((tries + 1))
  done
  die "found no free TCP port on 127.0.0.1"
}

start() {
  local tcp=0
  if [ "${1:-}" = "--tcp" ]; then tcp=1; shift; fi
  local databases=("$@")
  [ ${#databases[@]} -gt 0 ] || databases=(skyturret)
  local name
  for name in "${databases[@]}"; do
    [[ "$name" =~ ^[a-z_][a-z0-9_]{0,62}$ ]] || die "not a plain database name: $name"
  done

  local bindir
  bindir="$(find_bindir)"
  folder="$(mktemp -d "${TMPDIR:-/tmp}/skyturret-pg.XXXXXX")"
  touch "$folder/skyturret-pg-cluster"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$folder"
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- test -w "$folder" ||
      { rm -rf "$folder"; die "the user nobody cannot write $folder; set TMPDIR to a folder it can reach"; }
  fi
  chmod 0700 "$folder"
  # From here on a failure leaves no server and no folder behind.
  trap 'stop_folder "$folder" >/dev/null 2>&1 || true' ERR

  local user=skyturret port=5432
  [ "$tcp" -eq 0 ] || port="$(free_port)"
  local password_file="$folder/initdb-password"
  as_owner bash -c 'umask 077; head -c 24 /dev/urandom | od -An -tx1 | tr -d " \n" > "$1"' _ "$password_file"

  as_owner "$bindir/initdb" --pgdata="$folder/data" --username="$user" --auth-local=trust \
    --auth-host=scram-sha-256 --pwfile="$password_file" --encoding=UTF8 --locale=C.UTF-8 --no-sync \
    >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; false; }
  as_owner mkdir -m 0700 "$folder/socket"

  local listen="''"
  [ "$tcp" -eq 0 ] || listen="'127.0.0.1'"
  as_owner bash -c 'cat >> "$1"' _ "$folder/data/postgresql.conf" <<EOF
listen_addresses = $listen
port = $port
unix_socket_directories = '$folder/socket'
unix_socket_permissions = 0700
max_connections = 300
shared_buffers = 32MB
EOF
  # Only the socket, and with --tcp only 127.0.0.1 with the password.
  as_owner bash -c 'cat > "$1"' _ "$folder/data/pg_hba.conf" <<EOF
local all all trust
host all all 127.0.0.1/32 scram-sha-256
EOF

  as_owner "$bindir/pg_ctl" --pgdata="$folder/data" --log="$folder/server.log" --wait --silent start >/dev/null ||
    { cat "$folder/server.log" >&2; false; }

  for name in "${databases[@]}"; do
    as_owner "$bindir/psql" --no-psqlrc --quiet --host="$folder/socket" --port="$port" --username="$user" \
      --dbname=postgres --set=ON_ERROR_STOP=1 --command="CREATE DATABASE $name" >/dev/null
  done
  trap - ERR

  for name in "${databases[@]}"; do
    echo "postgresql:///$name?host=$folder/socket&port=$port&user=$user"
  done
  if [ "$tcp" -eq 1 ]; then
    as_owner bash -c 'umask 077; printf "127.0.0.1:%s:*:%s:%s\n" "$2" "$3" "$(cat "$4")" > "$1"' _ \
      "$folder/pgpass" "$port" "$user" "$password_file"
    echo "postgresql://$user@127.0.0.1:$port/${databases[0]}?passfile=$folder/pgpass"
  fi
}

stop_folder() {
  local dir="$1" bindir
  bindir="$(find_bindir)"
  folder="$dir"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" --pgdata="$dir/data" --mode=immediate --wait --silent stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop)
    [ $# -eq 2 ] || die "usage: pg-cluster.sh stop FOLDER|URL"
    stop_folder "$(folder_of "$2")"
    ;;
  *)
    echo "usage: pg-cluster.sh start [--tcp] [DATABASE...] | stop FOLDER|URL" >&2
    exit 2
    ;;
esac
