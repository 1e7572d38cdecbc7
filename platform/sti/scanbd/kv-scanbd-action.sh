#!/bin/sh
# scanbd action script: scanbd sets SCANBD_DEVICE and SCANBD_ACTION; the
# dispatcher maps the action to the device's event (key store, "Button
# Events") and starts the registered push-scan program. Install it as the
# `script` of each action in scanbd.conf.
exec kv-sti-event --scanbd
