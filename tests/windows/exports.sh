# Checks of the built Windows files that need no Windows: the machine type and the imports of each
# file, the names each DLL exports, and the link module's seal. Sourced by scripts/windows.sh,
# which defines work (a scratch folder), and runs from the top of the tree; pass and fail are
# scripts/checks.sh's.
#
# The expected export names do not come from our module-definition files: the g++ names come from
# the MinGW compiler and the Microsoft names from clang's Microsoft ABI, each compiling the
# exports as a host declares them (host_declarations.cpp). No compiler here decorates as
# Borland's does, so its names are written out below from its published scheme.
source scripts/checks.sh

# The names that Borland's 32-bit C++ compiler (bcc32, C++Builder's, which the VCL comes with)
# gives the exports as host_declarations.cpp declares them, __cdecl. Its published scheme and
# its worked examples: "@" and the name, "$q" and each argument's type, the return type left out
# (void h(int): @h$qi; void h(void): @h$qv); r a reference, p a pointer (swap(int&, int&):
# @swap$qrit1); i int, l long, c char, uc unsigned char; a class, struct or union by the length of
# its name and its name (const System::AnsiString: x17System@AnsiString); an argument whose type
# is not a single letter and is that of an earlier argument as tN, N that argument's place from
# 1 (RunDLL32(const AnsiString, const AnsiString, const AnsiString, bool, int):
# $qqrx17System@AnsiStringt1t1oi), one of a single letter written out again (@swapVal$qii).
# Only the 32-bit compiler decorates so: Borland's 64-bit one gives the g++ names.
borland_names=(
  'Open_yyy @Open_yyy$qripct1t1t1'
  'Close_yyy @Close_yyy$qv'
  'Set_yyy @Set_yyy$qr2IAript2p6RSDATApuc'
  'Check_yyy @Check_yyy$qr2IAript2pc'
  'Get_yyy @Get_yyy$qr2IAript2p6RSDATApct2'
  'zCompare_yyy @zCompare_yyy$qr2IAt1ri'
  'OpenMedia @OpenMedia$qrl'
  'CloseMedia @CloseMedia$qrl'
  'StartMedia @StartMedia$qrl'
  'StopMedia @StopMedia$qrl'
  'WriteMedia @WriteMedia$qrlpciri'
  'ReadMedia @ReadMedia$qrlpciri'
  'ReadMediaDiagnostics @ReadMediaDiagnostics$qrlpciri'
)

# The lines "FUNCTION GXX_NAME MSVC_NAME [BORLAND_NAME]" for every export, for ARCH (x86_64 or
# i686); the Borland name for i686 only.
expected_exports() {
  local arch=$1 triple msvc_target
  case $arch in
    x86_64) triple=x86_64-w64-mingw32 msvc_target=x86_64-pc-windows-msvc ;;
    i686) triple=i686-w64-mingw32 msvc_target=i686-pc-windows-msvc ;;
  esac
  local source=tests/windows/host_declarations.cpp
  clang++ --target="$msvc_target" -w -c "$source" -o "$work/$arch-msvc.obj"
  "$triple-g++" -w -c "$source" -o "$work/$arch-gxx.obj"
  declare -A msvc=() borland=()
  local name function row
  if [[ $arch == i686 ]]; then
    for row in "${borland_names[@]}"; do
      borland[${row%% *}]=${row#* }
    done
  fi
  while read -r name; do
    function=${name#\?}
    msvc[${function%%@*}]=$name
  done < <("$triple-nm" -g --defined-only "$work/$arch-msvc.obj" | awk '$2 == "T" { print $3 }')
  while read -r name; do
    # The 32-bit object carries C's leading underscore before g++'s "_Z".
    name=${name#__Z}
    name=_Z${name#_Z}
    [[ $name =~ ^_Z([0-9]+)(.*)$ ]] || continue
    function=${BASH_REMATCH[2]:0:${BASH_REMATCH[1]}}
    echo "$function $name ${msvc[$function]:-?}${borland[$function]:+ ${borland[$function]}}"
  done < <("$triple-nm" -g --defined-only "$work/$arch-gxx.obj" | awk '$2 == "T" { print $3 }')
}

# The lines "NAME RVA" for every name that the PE file FILE exports.
export_table() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { section = "addresses"; next }
    /^\[Ordinal\/Name Pointer\] Table/ { section = "names"; next }
    /^[ \t]*$/ { section = "" }
    section != "" { gsub(/[][]/, " ") }
    section == "addresses" && $2 == "+base" { address[$1] = $4 }
    section == "names" && NF == 2 { name[$1] = $2 }
    END { for (i in name) print name[i], address[i] }'
}

# FILE is a PE file of FORMAT that imports from KERNEL32 and the C runtime only, or from the DLLs
# named in IMPORTS (lower case, sorted, separated by blanks).
check_pe_file() {
  local file=$1 format=$2 label=$3 want=${4:-kernel32.dll msvcrt.dll} found imports
  found=$("$objdump" -f "$file" | sed -n 's/.*file format //p')
  imports=$("$objdump" -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort | tr '\n' ' ')
  if [[ $found == "$format" && $imports == "$want " ]]; then
    pass "$label: $format, imports only $want"
  else
    fail "$label: file format '$found', imports '$imports' (expected $format, $want)"
  fi
}

# DLL exports each FUNCTION matching PATTERN under its g++ name, its Microsoft name and, where
# PAIRS gives one, its Borland name, all at one address, and nothing else.
check_exports() {
  local dll=$1 pattern=$2 label=$3 pairs=$4
  declare -A address=()
  local name rva function gxx names count=0 expected=0 same at
  while read -r name rva; do
    address[$name]=$rva
    count=$((count + 1))
  done < <(export_table "$dll")
  while read -r function gxx names; do
    [[ $function == $pattern ]] || continue
    expected=$((expected + 1))
    same=true
    at="$gxx at '${address[$gxx]:-}'"
    for name in $names; do
      expected=$((expected + 1))
      [[ -n ${address[$gxx]:-} && ${address[$gxx]} == "${address[$name]:-}" ]] || same=false
      at+=", $name at '${address[$name]:-}'"
    done
    if $same; then
      pass "$label: $function as $gxx and ${names// / and }"
    else
      fail "$label: $function: $at"
    fi
  done <<<"$pairs"
  if [[ $count == "$expected" ]]; then
    pass "$label: exports nothing else ($count names)"
  else
    fail "$label: exports $count names, expected $expected: $(export_table "$dll" | cut -d' ' -f1 | tr '\n' ' ')"
  fi
}

# The sum modulo 256 and the exclusive-or of the bytes of FILE, as two hexadecimal bytes.
byte_sums() {
  od -An -v -tu1 "$1" | awk '
    function bxor(a, b,   r, bit) {
      for (bit = 1; bit < 256; bit *= 2)
        if (int(a / bit) % 2 != int(b / bit) % 2) r += bit
      return r
    }
    { for (i = 1; i <= NF; i++) { sum = (sum + $i) % 256; xor = bxor(xor, $i) } }
    END { printf "%02X %02X\n", sum, xor }'
}

check_seal() {
  local dll=$1 label=$2 want found
  want="$(sed -n 's/.*kSealSum = 0x\([0-9A-F]*\);.*/\1/p' common/module_seal.h)"
  want+=" $(sed -n 's/.*kSealXor = 0x\([0-9A-F]*\);.*/\1/p' common/module_seal.h)"
  found=$(byte_sums "$dll")
  if [[ $found == "$want" ]]; then
    pass "$label: sealed (sum and exclusive-or $found)"
  else
    fail "$label: sum and exclusive-or $found, the seal is $want"
  fi
}

# All the checks for the files of one architecture in BIN.
check_windows_files() {
  local arch=$1 bin=$2 format objdump="$3"
  case $arch in
    x86_64) format=pei-x86-64 ;;
    i686) format=pei-i386 ;;
  esac
  local pairs
  pairs=$(expected_exports "$arch")
  # The driver and df1host read the link module's security descriptors through advapi32.
  check_pe_file "$bin/drevan.dll" "$format" "$arch drevan.dll" \
    "advapi32.dll kernel32.dll msvcrt.dll"
  check_pe_file "$bin/media0.dll" "$format" "$arch media0.dll"
  check_pe_file "$bin/df1host.exe" "$format" "$arch df1host.exe" \
    "advapi32.dll kernel32.dll msvcrt.dll"
  # The configurator's windows: Windows' own controls, and nothing beside the program.
  check_pe_file "$bin/korvel.exe" "$format" "$arch korvel.exe" \
    "comctl32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll"
  check_exports "$bin/drevan.dll" "*_yyy" "$arch drevan.dll" "$pairs"
  check_exports "$bin/media0.dll" "*Media*" "$arch media0.dll" "$pairs"
  check_seal "$bin/media0.dll" "$arch media0.dll"
}
