#!/bin/sh
# Runs a mail test program in a D-Bus session of its own (for the keyring),
# with a folder where the fixtures note the pid of every server they start;
# whatever is still running when the program ends is stopped here. The
# program's TMPDIR is a folder removed at the end, crash or not.
set -u
dossier=$(mktemp -d "${TMPDIR:-/tmp}/velquin-mail-XXXXXX")
chmod 755 "$dossier"  # Dovecot's mail user walks through it
mkdir "$dossier/pids" "$dossier/tmp"
chmod 755 "$dossier/tmp"
export VELQUIN_MAIL_PIDS="$dossier/pids"
export TMPDIR="$dossier/tmp"
dbus-run-session -- "$@"
statut=$?
for f in "$dossier"/pids/*.pid; do
  [ -e "$f" ] || continue
  pid=$(cat "$f")
  kill -TERM -- "-$pid" "$pid" 2>/dev/null
done
rm -rf "$dossier"
exit "$statut"
