# What the tool scripts start with: the build's generated data and tool
# (without them the script is skipped, status 77 for CTest) and a work
# folder removed on exit. Sourced with BUILD_DIR as $1; sets build, data,
# tool and work.
build=$1
data=$build/game2.dat
tool=$build/ravolt-tool
if [ ! -s "$data" ] || [ ! -x "$tool" ]; then
  echo "skipped: no generated $data"
  exit 77  # CTest: skipped
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
