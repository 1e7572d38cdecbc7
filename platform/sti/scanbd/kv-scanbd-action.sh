#!/bin/sh
# scanbd action script: scanbd sets SCANBD_DEVICE and SCANBD_ACTION; the
# dispatcher maps the action to the device's event (key store, "Button
# Events") and starts the registered push-scan program. Make it the `script`
# of each action in scanbd.conf. The dispatcher is the one beside this script
# (installed or built), else the first on PATH.
here=$(dirname "$0")
if [ -x "$here/kv-sti-event" ]; then
    exec "$here/kv-sti-event" --scanbd
fi
exec kv-sti-event --scanbd
