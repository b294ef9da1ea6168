#!/usr/bin/env bash
# The committed demo files are what the generator makes of the committed
# source description and IDL.
set -euo pipefail
top=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$top/scripts/gen-demo-data.py" --out "$out"
status=0
for f in data/sql/sqlite/demo-appdata.sql data/sql/postgresql/demo-appdata.sql \
         data/mibs/VANTRELIX-DEMO-MIB.txt data/demo/classic.snmpd.conf data/demo/gen5.snmpd.conf \
         data/demo/DemoStructs.inc; do
  if ! diff -q "$top/$f" "$out/$f" >/dev/null; then
    echo "out of step with data/demo/demo_units.py: $f (run scripts/gen-demo-data.py)"
    status=1
  fi
done
# The MIB module loads with our base modules only. The tool keeps its state
# in the temp folder and reads no host or user configuration, so a first run
# on a fresh machine says nothing more than any later one.
# (Net-SNMP announces the certificate index folder it makes on a first run:
# made here beforehand.)
snmp="$out/snmp-state"
mkdir -p -m 0700 "$snmp" "$snmp/cert_indexes"
if ! complaints=$(env HOME="$snmp" SNMP_PERSISTENT_DIR="$snmp" SNMPCONFPATH="$snmp" MIBS= \
                  snmptranslate -M "$out/data/mibs:$top/data/mibs" -m ALL -Tp 2>&1 >/dev/null) ||
   [ -n "$complaints" ]; then
  echo "VANTRELIX-DEMO-MIB does not load cleanly; snmptranslate said:"
  printf '%s\n' "$complaints"
  status=1
fi
exit $status
