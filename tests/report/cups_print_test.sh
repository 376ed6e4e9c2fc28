#!/usr/bin/env bash
# File > Print for real. Starts a CUPS server of this test's own (its own directory and
# socket; the system's CUPS, if any, is not touched) with a cups-pdf queue as its default
# printer, runs the printing test program against it, then removes the queue and checks that
# Print does nothing. Skipped (exit 77) when not root or when cupsd cannot start. On the way
# out the server is stopped and everything it made is removed.
#   cups_print_test.sh <test program>
set -uo pipefail
program=$1
skip() {
  echo "SKIPPED: $*"
  exit 77
}
[[ $(id -u) == 0 ]] || skip "printing through cups-pdf needs root (the backend runs as root)"
cupsd=/usr/sbin/cupsd
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
[[ -x $cupsd ]] || skip "cupsd is not installed (Debian package cups)"
command -v lpadmin >/dev/null || skip "lpadmin is not installed (Debian package cups-client)"
[[ -x /usr/lib/cups/backend/cups-pdf && -r $ppd ]] || skip "printer-driver-cups-pdf is not installed"
[[ -d /etc/cups ]] || skip "no /etc/cups for the cups-pdf instance settings"

dir=$(mktemp -d /tmp/fern-cups.XXXXXX) || skip "no temporary directory"
instance=fern$$
conf=/etc/cups/cups-pdf-$instance.conf
pid=
cleanup() {
  if [[ -n $pid ]]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -f "$conf"
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir"/{root/ppd,spool,tmp,cache,state,log,out,apptmp}
chmod 755 "$dir" "$dir/root" "$dir/out"
chmod 1777 "$dir/tmp"
chgrp lp "$dir/spool" && chmod 0710 "$dir/spool"
sock=$dir/cups.sock
cat >"$dir/root/cups-files.conf" <<CONF
ServerRoot $dir/root
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/printcap
User lp
Group lp
SystemGroup root
FileDevice No
CONF
cat >"$dir/root/cupsd.conf" <<CONF
LogLevel info
Listen $sock
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat >"$conf" <<CONF
Out $dir/out
Log $dir/log
LogType 3
CONF

"$cupsd" -f -c "$dir/root/cupsd.conf" -s "$dir/root/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
pid=$!
# Up to a minute: a cap against a hang, as a loaded machine may be slow to start it.
for _ in $(seq 600); do
  [[ -S $sock ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -S $sock ]]; then
  cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null
  skip "cupsd did not start"
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export CUPS_SERVER=$sock FERN_TEST_CUPS_SERVER=$sock FERN_TEST_CUPS_OUT=$dir/out
export TMPDIR=$dir/apptmp
# The queue takes PostScript; the cairo renderer keeps the text readable on the way there.
lpadmin -p FernPDF -E -v "cups-pdf:/$instance" -P "$ppd" \
  -o pdftops-renderer-default=pdftocairo 2>/dev/null &&
  lpadmin -d FernPDF || {
  echo "FAILED: could not set up the PDF queue"
  exit 1
}

status=0
timeout 120 "$program" --gtest_filter=CupsPrint.FilePrintSendsTheReportToTheDefaultPrinter || status=1
# Each test starts from an empty output directory.
rm -f "$dir"/out/*
timeout 240 "$program" --gtest_filter=CupsPrint.ACancelledPrintReachesNoQueueAndAWholeOneArrivesWhole ||
  status=1
if ((status)); then tail -n 30 "$dir/log/error_log" "$dir/log/"cups-pdf* 2>/dev/null; fi
lpadmin -x FernPDF || status=1
timeout 60 "$program" --gtest_filter=CupsPrint.WithoutAQueueFilePrintDoesNothing || status=1
exit $status
