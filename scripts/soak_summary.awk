# The fault soak's judgement of one station's run (scripts/soak.sh): every transaction that df1host
# reported on a JSON line (poll --json) set against the faults that plcsim logged for its request,
# and the summary that soak.sh prints. Exit status 0 when everything held, 1 when something did
# not.
#
#   awk -v expected="N7:0=1000 ..." -v addresses="N7:0 N7:1 ..." -v timeout=MS \
#       -v start_fds=N -v end_fds=N -v start_kb=N -v end_kb=N -v host_status=N -v sanitized=0|1 \
#       -f soak_summary.awk FAULT_LOG HOST_JSON_LINES
#
# expected: what each address must read as; addresses: the addresses polled, in their order.

function hexvalue(text,    i, digit, value) {
  value = 0
  for (i = 1; i <= length(text); i++) {
    digit = index("0123456789ABCDEF", toupper(substr(text, i, 1))) - 1
    value = value * 16 + digit
  }
  return value
}
# A field of one of df1host's JSON lines: the text of a number, true, false or null, or the
# contents of a string (the fields read here hold no quote).
function field(line, name,    at, rest) {
  at = index(line, "\"" name "\":")
  if (at == 0) return ""
  rest = substr(line, at + length(name) + 3)
  if (substr(rest, 1, 1) == "\"") {
    rest = substr(rest, 2)
    return substr(rest, 1, index(rest, "\"") - 1)
  }
  match(rest, /^[^,}]*/)
  return substr(rest, 1, RLENGTH)
}
BEGIN {
  n = split(expected, pairs, " ")
  for (i = 1; i <= n; i++) {
    split(pairs[i], pair, "=")
    want[pair[1]] = pair[2]
  }
  polled = split(addresses, order_polled, " ")
}
# The fault log: request number, TNS, faults. A request that repeats the TNS of the one before is
# the host's: its first copy was lost before the controller took it, and the controller answered
# the host's DLE ENQ with DLE NAK (its last response, or none yet), so the host sent it again.
# Both copies make one transaction, which the copy sent again may still win.
FNR == NR {
  # Compared as text: a TNS such as 0E05 would pass for the number 0.
  if (logged > 0 && ($2 "") == (tns[logged] "")) {
    faults[logged] = "drop (sent again)" ($3 == "-" ? "" : "," $3)
    next
  }
  logged++
  tns[logged] = $2; faults[logged] = $3
  # A request refused with DLE NAK whose NAK was lost: the host asks with DLE ENQ after its ACK
  # time-out and sends the request again, which takes most of a short time-out, and anything
  # else that arrives meanwhile puts the ENQ off.
  if ($3 ~ /nak-request/ && $3 ~ /lose-response/) faults[logged] = $3 ",lost-nak"
  next
}
# df1host: one line per transaction, the addresses polled in turn, round after round.
/^\{/ {
  t++
  at[t] = field($0, "address")
  good[t] = field($0, "ok") == "true"
  ms[t] = field($0, "ms") + 0
  if (!good[t]) error[t] = field($0, "error")
  if (good[t]) value[t] = field($0, "value") + 0
  # A transaction missing from the output would shift every later one onto another request's
  # faults: the addresses must come in the order polled.
  if (polled > 0 && at[t] != order_polled[(t - 1) % polled + 1]) out_of_order++
  next
}
END {
  count = t < logged ? t : logged
  for (k = 1; k <= count; k++) {
    # Each load of the link numbers its requests on from a TNS of its own; plcsim logs them
    # from 1.
    if (hexvalue(tns[k]) != (hexvalue(tns[1]) + k - 1) % 65536) misaligned++
    f = faults[k]
    split(f, kinds, ",")
    late = 0; spoils = 0; near = 0; struck = 0
    # A lost NAK puts off the taking of the request by the host's ACK time-out, and with it a
    # delayed reply: that reply may come past the next item's wait too.
    if (f ~ /lost-nak/ && f ~ /delay=/) spill_at = k + 1
    for (j in kinds) {
      kind = kinds[j]
      if (kind == "-") continue
      # The channel's embedded responses are no fault: counted apart.
      if (kind == "embedded") {
        embedded++
        if (!good[k]) embedded_failed++
        continue
      }
      if (kind == "lost-nak") {
        name = kind
        near = 1
      } else if (kind ~ /^delay=/) {
        # Late past the time-out, in time, or too near it to tell which the line made of it: the
        # wait looks at the clock before each poll, and a poll on a busy machine may end some
        # milliseconds late with the reply in.
        delay = substr(kind, 7) + 0
        name = delay >= timeout + 15 ? "delay (late)" : delay < timeout - 10 ? "delay (in time)" : "delay (near)"
        if (delay >= timeout + 15) spoils = 1
        else if (delay >= timeout - 10) near = 1
        if (delay >= timeout - 10) late = 1
      } else {
        name = kind
        # Ridden out: a reply without DLE ACK in front is taken all the same, a late reply to the
        # request before is passed over for this one's, a corrupted reply is refused with DLE NAK
        # and comes again whole, a request refused with DLE NAK is sent again, a lost DLE ACK is
        # given again when the controller asks with DLE ENQ, the controller's own DLE ACK or DLE
        # NAK lost on the line is asked for with DLE ENQ, a command frame from the controller is
        # acknowledged and passed over, and a request lost and sent again is answered.
        if (kind != "no-ack" && kind != "stale" && kind != "corrupt" && kind != "nak-request" && \
            kind != "lose-ack" && kind != "lose-response" && kind != "send-command" && \
            kind != "drop (sent again)") spoils = 1
      }
      injected[name]++
      struck = 1
      if (!good[k]) failed_with[name]++
    }
    if (struck) faulted++
    if (good[k]) {
      goods++
      if (!(at[k] in want)) unknown++
      else if (value[k] != want[at[k]]) {
        wrong++
        if (wrong <= 5) printf "  WRONG VALUE: transaction %d, %s read %d, the table holds %d\n", k, at[k], value[k], want[at[k]]
      }
      if (spoils) unreported++
    } else {
      failures++
      if (!spoils && !near) {
        # A failure without a fault that spoils its reply: the line did not recover.
        if (k == spill_at) spilled++
        else if (k - last_late <= 1) knock_on++
        else unexplained++
        if (k != spill_at && knock_on + unexplained <= 5) printf "  FAILED WITHOUT A FAULT: transaction %d, %s (faults %s; the one before: %s): %s\n", k, at[k], f, faults[k - 1], error[k]
      }
    }
    if (late) last_late = k
    # Recovery: from a failure to the next good value, in transactions and milliseconds.
    if (!good[k]) {
      if (!in_outage) { in_outage = 1; outage_tx = 0; outage_ms = 0; outages++ }
      outage_tx++
      outage_ms += ms[k]
    } else if (in_outage) {
      in_outage = 0
      recovered_tx[outage_tx]++
      if (outage_tx > max_tx) max_tx = outage_tx
      if (outage_ms > max_ms) max_ms = outage_ms
      total_ms += outage_ms
      total_tx += outage_tx
      closed++
    }
  }
  printf "  transactions %d: good %d, failed %d; requests with a fault %d\n", count, goods, failures, faulted
  printf "  wrong values delivered: %d\n", wrong + 0
  printf "  %-17s %9s %9s   %s\n", "fault", "injected", "failed", "(transactions that met it)"
  names = "drop|error-sts|wrong-tns|delay (late)|corrupt|stale|no-ack|nak-request|lose-ack|lose-response|send-command|drop (sent again)|delay (in time)|delay (near)|lost-nak"
  m = split(names, order, "|")
  for (i = 1; i <= m; i++) {
    printf "  %-17s %9d %9d   %s\n", order[i], injected[order[i]] + 0, failed_with[order[i]] + 0, i <= 4 ? "must fail" : i < m - 1 ? "ridden out alone" : "either"
  }
  if (embedded > 0) printf "  replies with the DLE ACK for their request inside: %d, of which %d failed with a fault of their own\n", embedded, embedded_failed + 0
  printf "  faults that spoil their reply but gave a value: %d\n", unreported + 0
  printf "  failures without a fault that spoils their reply: %d right after a late reply, %d otherwise\n", knock_on + 0, unexplained + 0
  printf "  failures right after a delayed reply whose request lost its DLE NAK (either): %d\n", spilled + 0
  if (closed > 0) {
    printf "  recovery: %d outages, back at the next transaction in %d; at most %d transactions and %d ms; mean %.2f transactions, %.1f ms\n", closed, recovered_tx[1] + 0, max_tx, max_ms, total_tx / closed, total_ms / closed
  }
  printf "  df1host: descriptors %d at the start, %d at the end; resident memory %d kB, %d kB%s\n", start_fds, end_fds, start_kb, end_kb, sanitized ? " (not judged under AddressSanitizer)" : ""
  grew = !sanitized && end_kb > start_kb + 512
  printf "  RESULT transactions=%d wrong=%d\n", count, wrong + 0
  # The same counts for soak.sh's report, one field each: a fault's name with "_" for spaces.
  for (i = 1; i <= m; i++) {
    name = order[i]
    gsub(/ /, "_", name)
    printf "  DATA fault %s %d %d\n", name, injected[order[i]] + 0, failed_with[order[i]] + 0
  }
  printf "  DATA totals %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", count, goods + 0, \
    failures + 0, faulted + 0, wrong + 0, knock_on + 0, unexplained + 0, spilled + 0, closed + 0, \
    recovered_tx[1] + 0, max_tx + 0, max_ms + 0, embedded + 0, embedded_failed + 0, start_fds, \
    end_fds, start_kb, end_kb
  bad = wrong > 0 || unknown > 0 || misaligned > 0 || out_of_order > 0 || unreported > 0 || \
        unexplained > 0 || \
        knock_on > 0 || \
        end_fds != start_fds || grew || count == 0 || \
        (host_status != 0 && host_status != 1)
  if (misaligned) printf "  the fault log and the host's transactions do not line up: %d\n", misaligned
  if (out_of_order) printf "  transactions whose address is not the next one polled: %d\n", out_of_order
  if (grew) printf "  resident memory grew by more than 512 kB\n"
  if (host_status != 0 && host_status != 1) printf "  df1host ended with status %d\n", host_status
  exit bad ? 1 : 0
}
