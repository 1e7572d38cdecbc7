#!/usr/bin/env bash
# Shows the main job: a scan-button press saves the scanned pages.
#
# Builds a release configuration, points the key store at a local folder,
# makes SANE's test scanner the device's data source (its document feeder
# delivers ten pages), registers Kestrowe for the button events, presses the
# BMP button through the dispatcher and lists the pages saved in ./scans.
# KV_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kelovekar-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${KV_JOBS:-$(nproc)}" --target kestrowe kv-sti-event kvtwaindsm kvds_sane

demo=$top/build/demo
scans=$top/scans
rm -rf "$demo"
mkdir -p "$demo/registry" "$demo/sane" "$scans"

# SANE with only its test backend: a virtual scanner whose feeder holds ten pages.
echo test >"$demo/sane/dll.conf"
cat >"$demo/sane/test.conf" <<'CONF'
number_of_devices 1
test-picture "Color pattern"
geometry_max 400.0
CONF
export SANE_CONFIG_DIR=$demo/sane

# The key store in registry-export form: the scan settings (feeder, 24-bit
# colour, 150 dpi, Letter, pages to ./scans) and the SANE source's device,
# whose feeder has no paper sensor and is declared loaded.
export KV_REGISTRY_DIR=$demo/registry
cat >"$demo/registry/user.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 QD\\TwainDriver\\MenuSettings]
"Scan type"=dword:00000001
"Color mode"=dword:00000000
"Resolution"=dword:00000096
"Paper size"=dword:00000003
"Output folder"="${scans//\\/\\\\}"
"Open application"=dword:00000000
REG
cat >"$demo/registry/machine.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Kelo Vekar\TWAIN\SANE Source]
"Device"="test:0"
"Feeder loaded"="yes"
REG

# Without arguments Kestrowe registers itself for the device's events.
"$build/pushscan/kestrowe"

# The BMP button.
before=$(ls "$scans" | wc -l)
set +e
"$build/platform/sti/kv-sti-event" "test:0" "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}"
rc=$?
set -e
echo "kestrowe ended with exit code $rc (2: event handled)"
after=$(ls "$scans" | wc -l)
echo "pages saved in $scans: $((after - before))"
ls -l "$scans"
