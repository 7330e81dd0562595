#!/usr/bin/env bash
# The program must start on a Windows 10 or 11 machine with nothing else installed:
# every DLL it imports is one that Windows itself ships.
#   imports.sh <objdump> <exe>
set -euo pipefail
objdump=$1
exe=$2

# DLLs of every Windows 10 and 11 installation (lower case).
shipped=" advapi32.dll bcrypt.dll cfgmgr32.dll comctl32.dll comdlg32.dll crypt32.dll dbghelp.dll
  dinput8.dll dwmapi.dll dxgi.dll gdi32.dll hid.dll imm32.dll kernel32.dll msvcrt.dll ntdll.dll
  ole32.dll oleaut32.dll opengl32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
  uxtheme.dll version.dll winmm.dll ws2_32.dll xinput1_4.dll "
shipped=" $(echo $shipped) "

imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
if [ -z "$imports" ]; then
  echo "no imports found in $exe: not a Windows executable?" >&2
  exit 1
fi
bad=0
for dll in $imports; do
  if [[ "$shipped" != *" $dll "* ]]; then
    echo "$exe imports $dll, which Windows does not ship" >&2
    bad=1
  fi
done
echo "imports: $(echo $imports)"
exit $bad
