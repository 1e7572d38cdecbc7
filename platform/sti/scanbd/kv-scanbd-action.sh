#!/bin/sh
# scanbd action script: scanbd sets SCANBD_DEVICE and SCANBD_ACTION; the
# dispatcher maps the action to the device's event (key store, "Button
# Events") and starts the registered push-scan program. Make it the `script`
# of each action in scanbd.conf.
#
# scanbd runs its scripts as its own user (`user` in scanbd.conf, saned on
# Debian) but may leave the daemon's HOME behind; the key store and the
# documents folder belong to the user the script runs as, so HOME is taken
# from that user's entry when the inherited one is not theirs.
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
