# Reads objdump -d --no-show-raw-insn of the program and fails (exit 1) unless its drawing
# loop, from the loop's top to its back edge around the map, holds all six x87 loads of
# the model's parameters, no call and no x87 register copy (fld, fst, fstp of a
# register). Such copies, of the overflow test's constants and of the point, once sat on
# the way from one step's point to the next and cost the loop some 8 % of its speed; a
# call there (the extended overflow test at every step) would cost more. The drawing
# loop is in the function that calls poll_keyboard (the keyboard's look).
function hex(s,   v, i) {
    v = 0
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return v
}
function check(   i, first, last, a, t, from, to, copies, calls_in, loads, addr) {
    first = ""; last = -1
    for (i = 0; i < n; i++)
        if (line[i] ~ /\tf[a-z]+ +-?0x[0-9a-f]+\(%rip\) +# [0-9a-f]+ <[a-f]>$/) {
            if (first == "") first = addr_of[i]
            last = i
        }
    if (last < 0) { print "drawing loop: no x87 loads of the model's parameters"; bad = 1; return }
    for (i = last + 1; i < n; i++)
        if (match(line[i], /\tj[a-z]+ +[0-9a-f]+ </)) {
            t = line[i]; sub(/.*\tj[a-z]+ +/, "", t); sub(/ .*/, "", t)
            if (hex(t) < hex(first)) { from = hex(t); to = addr_of[i]; break }
        }
    if (to == "") { print "drawing loop: no back edge around the map"; bad = 1; return }
    for (i = 0; i < n; i++) {
        addr = hex(addr_of[i])
        if (addr < from || addr > hex(to)) continue
        if (line[i] ~ /\tf[a-z]+ +-?0x[0-9a-f]+\(%rip\) +# [0-9a-f]+ <[a-f]>$/) loads++
        if (line[i] ~ /\tf(ld|st|stp) +%st\([0-9]\)/) { if (++copies <= 5) print "  copy: " line[i] }
        if (line[i] ~ /\tcall /) { if (++calls_in <= 5) print "  call: " line[i] }
    }
    if (loads != 6) { print "drawing loop: holds " loads " of the map's 6 parameter loads"; bad = 1 }
    if (copies > 0) { print "drawing loop: " copies " x87 register copies on its way from one point to the next"; bad = 1 }
    if (calls_in > 0) { print "drawing loop: " calls_in " calls between its top and its back edge"; bad = 1 }
    found = 1
}
/^[0-9a-f]+ <.*>:$/ { if (calls) check(); n = 0; calls = 0; next }
/^ *[0-9a-f]+:\t/ { a = $1; sub(/:$/, "", a); addr_of[n] = a; line[n++] = $0; if ($0 ~ /call.*poll_keyboard/) calls = 1 }
END { if (calls) check(); if (!found) { print "drawing loop: not found"; bad = 1 } exit bad }
