#!/usr/bin/env python3
"""Converts bison's XML report of an LALR(1) automaton into the parse tables
that sql/parse/qyacclib.h reads, written as C++ source.

usage: parsegen.py AUTOMATON.xml OUT.cpp NAME

Tables (see YYParseTables in sql/parse/qyacclib.h):
  YYA  {symbol, action}: action > 0 shift to that state, < 0 reduce by rule
       -action, 0 accept (only on symbol 0)
  YYG  {nonterminal, state}; nonterminals are negative numbers
  YYD  per state: -rule when every action of the state, after precedence,
       reduces by that one rule (the parser then reads no token), else 0
  YYAL/YYAH, YYGL/YYGH  per state: the state's YYA and YYG ranges, 0-based,
       low inclusive, high exclusive
  YYR  per rule: {length of the right-hand side, nonterminal number}

The same actions and gotos are also written packed for a look-up without a
search (rows of a sparse table overlaid, each row at its own base):
  YYPA  per state: base of its actions; the action of terminal t, if any, is
        YYPV[base + column(t)] where YYPC there holds the state. column(0) is
        0, column(t) is t - 255 for tokens from 256 on.
  YYPG  per state: base of its gotos; nonterminal -n at YYGV[base + n - 1]
        where YYGC there holds the state.

Bison's own accept step (the state after "$accept: start $end") is folded
into the state that reads $end: there the action on symbol 0 is accept, and
that final state is dropped, the states after it moving down by one.
"""
import sys
import xml.etree.ElementTree as ET


def fail(msg):
    sys.stderr.write('parsegen: %s\n' % msg)
    sys.exit(1)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    root = ET.parse(argv[1]).getroot()
    grammar = root.find('grammar')
    terminals = {}
    for t in grammar.find('terminals'):
        terminals[t.get('name')] = int(t.get('token-number'))
    terminals['$end'] = 0
    nonterminals = {}
    for i, n in enumerate(grammar.find('nonterminals')):
        # $accept is never a goto target; give every other nonterminal -1, -2, ...
        nonterminals[n.get('name')] = -i
    rules = []
    for r in grammar.find('rules'):
        lhs = r.find('lhs').text
        rhs = [s.text for s in r.find('rhs') if s.tag == 'symbol']
        rules.append((int(r.get('number')), lhs, len(rhs)))
    rules.sort()
    if [n for n, _, _ in rules] != list(range(len(rules))):
        fail('rules are not numbered 0..n')

    states = root.find('automaton').findall('state')
    final = None
    for s in states:
        for red in s.find('actions').find('reductions'):
            if red.get('rule') == 'accept':
                final = int(s.get('number'))
    if final is None:
        fail('no accepting state')

    def renumber(n):
        return n - 1 if n > final else n

    yya, yyg, yyd, yyal, yyah, yygl, yygh = [], [], [], [], [], [], []
    for s in states:
        number = int(s.get('number'))
        if number == final:
            continue
        actions = s.find('actions')
        shifts, gotos, reduces = [], [], []
        for t in actions.find('transitions'):
            sym, target = t.get('symbol'), int(t.get('state'))
            if t.get('type') == 'shift':
                if target == final:
                    shifts.append((0, 0))  # accept on end of input
                else:
                    shifts.append((terminals[sym], renumber(target)))
            else:
                gotos.append((nonterminals[sym], renumber(target)))
        default_rule = None
        for red in actions.find('reductions'):
            if red.get('enabled') == 'false':
                continue
            sym, rule = red.get('symbol'), red.get('rule')
            if rule == 'accept':
                continue
            if sym == '$default':
                default_rule = int(rule)
            else:
                reduces.append((terminals[sym], -int(rule)))
        rules_used = {a for _, a in reduces}
        if default_rule is not None:
            if shifts or reduces:
                fail('state %d: default reduction beside other actions; '
                     'use %%define lr.default-reduction consistent' % number)
            yyd.append(-default_rule)
        elif not shifts and len(rules_used) == 1:
            yyd.append(rules_used.pop())
            reduces = []
        else:
            yyd.append(0)
        yyal.append(len(yya))
        yya.extend(sorted(shifts + reduces, key=lambda e: (e[0] != 0, e[0])))
        yyah.append(len(yya))
        yygl.append(len(yyg))
        yyg.extend(gotos)
        yygh.append(len(yyg))
    yyr = [(length, nonterminals[lhs]) for _, lhs, length in rules]

    max_token = max(terminals.values())

    def column(sym):
        return 0 if sym == 0 else sym - 255

    def pack(rows, width):
        # First fit, the fullest rows first: every row's columns land on
        # free slots, which then say which state they belong to.
        owner, value, bases = [], [], [0] * len(rows)
        for state in sorted(range(len(rows)), key=lambda r: -len(rows[r])):
            cols = [c for c, _ in rows[state]]
            base = 0
            while any(base + c < len(owner) and owner[base + c] >= 0 for c in cols):
                base += 1
            need = base + width
            if len(owner) < need:
                owner.extend([-1] * (need - len(owner)))
                value.extend([0] * (need - len(value)))
            for c, v in rows[state]:
                owner[base + c] = state
                value[base + c] = v
            bases[state] = base
        if len(owner) > 32767:
            fail('packed table too large for 16-bit offsets')
        return bases, owner, value

    action_rows = [[(column(sym), act) for sym, act in yya[yyal[st]:yyah[st]]]
                   for st in range(len(yyd))]
    goto_rows = [[(-sym - 1, target) for sym, target in yyg[yygl[st]:yygh[st]]]
                 for st in range(len(yyd))]
    for row in action_rows:
        if any(c < 0 or c > max_token - 255 for c, _ in row):
            fail('a terminal outside 0 and 256..%d' % max_token)
    yypa, yypc, yypv = pack(action_rows, max_token - 255 + 1)
    nonterminal_count = len(nonterminals) - 1
    yypg, yygc, yygv = pack(goto_rows, nonterminal_count)

    name = argv[3]
    out = []
    w = out.append
    w('// Generated by tools/parsegen.py from bison\'s report. Do not edit.')
    w('#include "sql/parse/qyacclib.h"')
    w('')
    w('namespace sql {')
    w('namespace {')

    def pairs(cname, ctype, entries):
        w('const %s %s[] = {' % (ctype, cname))
        for i in range(0, len(entries), 8):
            w('    ' + ' '.join('{%d, %d},' % e for e in entries[i:i + 8]))
        w('};')

    def ints(cname, entries):
        w('const std::int16_t %s[] = {' % cname)
        for i in range(0, len(entries), 16):
            w('    ' + ' '.join('%d,' % e for e in entries[i:i + 16]))
        w('};')

    pairs('kYYA', 'YYARec', yya)
    pairs('kYYG', 'YYARec', yyg)
    ints('kYYD', yyd)
    ints('kYYAL', yyal)
    ints('kYYAH', yyah)
    ints('kYYGL', yygl)
    ints('kYYGH', yygh)
    pairs('kYYR', 'YYRRec', yyr)
    ints('kYYPA', yypa)
    ints('kYYPC', yypc)
    ints('kYYPV', yypv)
    ints('kYYPG', yypg)
    ints('kYYGC', yygc)
    ints('kYYGV', yygv)
    w('}  // namespace')
    w('')
    w('const YYParseTables& %s_tables() {' % name)
    w('  static const YYParseTables tables{kYYA, %d, kYYG, %d, kYYD, kYYAL, kYYAH, kYYGL, kYYGH,'
      % (len(yya), len(yyg)))
    w('                                    %d, kYYR, %d,' % (len(yyd), len(yyr)))
    w('                                    kYYPA, kYYPC, kYYPV, %d, kYYPG, kYYGC, kYYGV, %d};'
      % (max_token, nonterminal_count))
    w('  return tables;')
    w('}')
    w('')
    w('}  // namespace sql')
    with open(argv[2], 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')
    print('parsegen: %d states, %d actions, %d gotos, %d rules' %
          (len(yyd), len(yya), len(yyg), len(yyr) - 1))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
