#!/usr/bin/env bash
# Minifies the consumer app and KavimManager with ProGuard, obfuscation on,
# and runs the result against the library.
#   with:    the AAR's consumer rules (java/proguard.txt) are the only keep
#            rules besides the app's entry point; the natives must bind and
#            every frame must arrive.
#   without: the entry point alone; KavimManager must be renamed and the
#            first native call must end in UnsatisfiedLinkError, so the rules
#            are what keeps the natives bound.
#
# ProGuard 6.2.2 reads class files only up to Java 13, so JDK 17's modules
# cannot be its library jars: it runs without them (-ignorewarnings, nothing
# to optimise or preverify against) and the JVM then runs the unverified
# result (-XX:-BytecodeVerificationRemote).
#
#   run_proguard.sh with|without WORKDIR PROGUARD JAVA RULES KAVIM_JAR APP_JAR PROBE_JAR
#                   LIBVANTREL PROBE_LIBRARY
set -euo pipefail
mode=$1 work=$2 proguard=$3 java=$4 rules=$5 kavim_jar=$6 app_jar=$7 probe_jar=$8
library=$9 probe_library=${10}

rm -rf "$work"
mkdir -p "$work"
keep=("-keep" "public final class ConsumerApp { public static void main(java.lang.String[]); }")
case "$mode" in
  with) keep+=("-include" "$rules") ;;
  without) ;;
  *) echo "mode must be with or without" >&2; exit 2 ;;
esac

"$proguard" -injars "$kavim_jar" -injars "$app_jar" -outjars "$work/app.min.jar" \
  -libraryjars "$probe_jar" -ignorewarnings -dontoptimize -dontpreverify \
  -printmapping "$work/mapping.txt" "${keep[@]}" > "$work/proguard.log" 2>&1 || {
  cat "$work/proguard.log"
  echo "FAIL: ProGuard failed"
  exit 1
}

fail() { echo "FAIL: $*"; exit 1; }
mapping=$work/mapping.txt
# Obfuscation was on: the app's helper got a new name in either mode.
grep -Eq '^ +java\.nio\.ByteBuffer filledBuffer\(int,int\) -> [^f]' "$mapping" ||
  fail "ProGuard did not rename ConsumerApp.filledBuffer: obfuscation off?"

set +e
"$java" -XX:+UnlockDiagnosticVMOptions -XX:-BytecodeVerificationRemote \
  -Dvantrel.library.path="$library" -Dvantrel.probe.library="$probe_library" \
  -cp "$work/app.min.jar:$probe_jar" ConsumerApp > "$work/run.log" 2>&1
status=$?
set -e
cat "$work/run.log"

if [ "$mode" = with ]; then
  for class in KavimManager KavimStream; do
    grep -q "^com\.vorlek\.kavim\.$class -> com\.vorlek\.kavim\.$class:" "$mapping" ||
      fail "the rules did not keep $class's name"
  done
  [ "$status" -eq 0 ] || fail "the minified app exited with $status"
  [ "$(grep -c '^ok ' "$work/run.log")" -eq 4 ] || fail "not every frame arrived"
  echo "PASS: with the consumer rules the natives bind and every frame arrives"
else
  renamed=$(sed -n 's/^com\.vorlek\.kavim\.KavimManager -> \(.*\):$/\1/p' "$mapping")
  if [ -z "$renamed" ] || [ "$renamed" = com.vorlek.kavim.KavimManager ]; then
    fail "KavimManager was not renamed without the rules (mapping: '$renamed')"
  fi
  [ "$status" -ne 0 ] || fail "the app ran without the rules"
  grep -q 'java.lang.UnsatisfiedLinkError' "$work/run.log" ||
    fail "no UnsatisfiedLinkError without the rules"
  echo "PASS: without the consumer rules KavimManager became $renamed and its natives failed to bind"
fi
