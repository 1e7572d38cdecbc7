#!/bin/sh
# scanbd action script: scanbd sets SCANBD_DEVICE and SCANBD_ACTION; the
# dispatcher maps the action to the device's event (key store, "Button
# Events") and starts the registered push-scan program. Make it the `script`
# of each action in scanbd.conf (share/kelovekar/scanbd/ holds the actions).
#
# scanbd runs its scripts as its own user (`user` in scanbd.conf, saned on
# Debian) but may leave the daemon's HOME behind; the key store and the
# documents folder belong to the user the script runs as, so HOME is taken
# from that user's entry when the inherited one is not theirs.
#
# scanbd's own SANE_CONFIG_DIR (its service file's) stays with the daemon: its
# scripts get only scanbd's few variables. The press must reach the scanner
# the way scanbd does, by the direct name that scanbd hands over and through
# the backends of scanbd's SANE configuration, not the machine's (whose net
# backend would lead back to scanbd's saned), so the script names scanbd's
# folder itself, as scanbd's own example scripts do. The folder is the one the
# build was configured with; a SANE_CONFIG_DIR that the caller already set is
# kept.
usage() {
    cat <<'USAGE'
usage: kv-scanbd-action.sh
       kv-scanbd-action.sh --help | --version

scanbd runs this script for a scan button, with the device in SCANBD_DEVICE
and the button's action in SCANBD_ACTION; it hands both to kv-sti-event,
which starts the program registered for the scan buttons. The scanner is
reached through scanbd's SANE configuration folder unless SANE_CONFIG_DIR is
set: @KV_SCANBD_SANE_CONFIG_DIR@. Exit codes: the program's, 64 usage error
(an option, or a variable not set), 69 no program.
USAGE
}

case ${1-} in
--help)
    usage
    exit 0
    ;;
--version)
    echo "kv-scanbd-action.sh @PROJECT_VERSION@"
    exit 0
    ;;
"") ;;
*)
    echo "kv-scanbd-action.sh: unknown argument $1" >&2
    usage >&2
    exit 64
    ;;
esac
for variable in SCANBD_DEVICE SCANBD_ACTION; do
    eval "value=\${$variable-}"
    if [ -z "$value" ]; then
        echo "kv-scanbd-action.sh: $variable is not set (scanbd sets it for the scripts it runs)" >&2
        usage >&2
        exit 64
    fi
done

if [ -z "${SANE_CONFIG_DIR-}" ]; then
    SANE_CONFIG_DIR='@KV_SCANBD_SANE_CONFIG_DIR@'
    export SANE_CONFIG_DIR
fi
if [ -z "$HOME" ] || [ ! -O "$HOME" ]; then
    HOME=$(getent passwd "$(id -u)" | cut -d: -f6)
    export HOME
    unset XDG_CONFIG_HOME
fi
# The dispatcher beside this script (installed or built), else the one on PATH.
here=$(dirname "$0")
if [ -x "$here/kv-sti-event" ]; then
    exec "$here/kv-sti-event" --scanbd
fi
exec kv-sti-event --scanbd
