#!/usr/bin/env python3
"""Builds a scanner automaton from a rules file and writes it as C++ tables.

usage: lexgen.py RULES OUT.cpp NAMESPACE

The automaton is the position automaton of the rules (one state per set of
regex positions, not minimised). States 0 and 1 are the two start states (any
position, beginning of a line); they have the same transitions. Each state
lists the rules it accepts, lowest first; transitions carry a 257-bit set:
bits 0..255 for those code points, bit 256 for every code point from U+0100.

The same transitions are also written as a step table the scan loop reads
with one look-up a character: the input classes that lead alike from every
state share a column (kClassOf), and kStep holds each state's target per
column (-1: no transition).
"""
import sys

HIGH = 256
NCLASSES = 257


class RuleError(Exception):
    pass


def parse_escape(text, i):
    """Returns (code, next index) for the escape starting at text[i] == '\\'."""
    c = text[i + 1]
    simple = {'n': 10, 't': 9, 'r': 13, '0': 0, 'h': HIGH}
    if c in simple:
        return simple[c], i + 2
    if c == 'x':
        return int(text[i + 2:i + 4], 16), i + 4
    return ord(c), i + 2


class Parser:
    """Recursive-descent reader of one regex into a small tree."""

    def __init__(self, text, defines):
        self.text = text
        self.i = 0
        self.defines = defines

    def peek(self):
        while self.i < len(self.text) and self.text[self.i] in ' \t':
            self.i += 1
        return self.text[self.i] if self.i < len(self.text) else None

    def parse(self):
        node = self.alternation()
        if self.peek() is not None:
            raise RuleError('unexpected %r in %r' % (self.peek(), self.text))
        return node

    def alternation(self):
        node = self.concatenation()
        while self.peek() == '|':
            self.i += 1
            node = ('alt', node, self.concatenation())
        return node

    def concatenation(self):
        node = None
        while self.peek() not in (None, '|', ')'):
            item = self.postfix()
            node = item if node is None else ('cat', node, item)
        if node is None:
            raise RuleError('empty pattern in %r' % self.text)
        return node

    def postfix(self):
        node = self.atom()
        while self.i < len(self.text) and self.text[self.i] in '*+?':
            op = self.text[self.i]
            self.i += 1
            if op == '*':
                node = ('star', node)
            elif op == '+':
                node = ('cat', node, ('star', clone(node)))
            else:
                node = ('opt', node)
        return node

    def atom(self):
        c = self.peek()
        t = self.text
        if c == '(':
            self.i += 1
            node = self.alternation()
            if self.peek() != ')':
                raise RuleError('missing ) in %r' % t)
            self.i += 1
            return node
        if c == '"':
            self.i += 1
            node = None
            while t[self.i] != '"':
                if t[self.i] == '\\':
                    code, self.i = parse_escape(t, self.i)
                else:
                    code, self.i = ord(t[self.i]), self.i + 1
                leaf = ('sym', frozenset([code]))
                node = leaf if node is None else ('cat', node, leaf)
            self.i += 1
            return node
        if c == '[':
            return ('sym', self.charset())
        if c == '.':
            self.i += 1
            return ('sym', frozenset(set(range(1, NCLASSES)) - {10}))
        if c == '{':
            end = t.index('}', self.i)
            name = t[self.i + 1:end]
            self.i = end + 1
            return Parser(self.defines[name], self.defines).parse()
        if c == '\\':
            code, self.i = parse_escape(t, self.i)
            return ('sym', frozenset([code]))
        raise RuleError('unexpected %r in %r' % (c, t))

    def charset(self):
        t = self.text
        self.i += 1
        negate = t[self.i] == '^'
        if negate:
            self.i += 1
        codes = set()
        while t[self.i] != ']':
            if t[self.i] == '\\':
                lo, self.i = parse_escape(t, self.i)
            else:
                lo, self.i = ord(t[self.i]), self.i + 1
            hi = lo
            if t[self.i] == '-' and t[self.i + 1] != ']':
                if t[self.i + 1] == '\\':
                    hi, self.i = parse_escape(t, self.i + 1)
                else:
                    hi, self.i = ord(t[self.i + 1]), self.i + 2
            codes.update(range(lo, hi + 1))
        self.i += 1
        if negate:
            codes = set(range(1, NCLASSES)) - codes
        return frozenset(codes)


def clone(node):
    if node[0] == 'sym':
        return node
    return (node[0],) + tuple(clone(n) for n in node[1:])


class Positions:
    """Numbers the leaves of the rule trees and computes followpos."""

    def __init__(self):
        self.sets = []      # per position: its character set, or None for an end mark
        self.rule_of = []   # per position: rule number of an end mark, else 0
        self.follow = []

    def new(self, charset, rule=0):
        self.sets.append(charset)
        self.rule_of.append(rule)
        self.follow.append(set())
        return len(self.sets) - 1

    def walk(self, node):
        """Returns (nullable, firstpos, lastpos) and fills followpos."""
        kind = node[0]
        if kind == 'sym':
            p = self.new(node[1])
            return False, {p}, {p}
        if kind == 'end':
            p = self.new(None, node[1])
            return False, {p}, {p}
        if kind == 'cat':
            n1, f1, l1 = self.walk(node[1])
            n2, f2, l2 = self.walk(node[2])
            for p in l1:
                self.follow[p] |= f2
            return n1 and n2, (f1 | f2) if n1 else f1, (l1 | l2) if n2 else l2
        if kind == 'alt':
            n1, f1, l1 = self.walk(node[1])
            n2, f2, l2 = self.walk(node[2])
            return n1 or n2, f1 | f2, l1 | l2
        if kind in ('star', 'opt'):
            n, f, l = self.walk(node[1])
            if kind == 'star':
                for p in l:
                    self.follow[p] |= f
            return True, f, l
        raise RuleError('bad node %r' % (kind,))


def read_rules(path):
    defines, rules = {}, []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            if line.startswith('%define'):
                _, name, pattern = line.split(None, 2)
                defines[name] = pattern
                continue
            number, pattern = line.split(None, 1)
            rules.append((int(number), pattern))
    numbers = [n for n, _ in rules]
    if numbers != list(range(1, len(rules) + 1)):
        raise RuleError('rules must be numbered 1..n in order')
    return defines, rules


def build(defines, rules):
    pos = Positions()
    start = set()
    for number, pattern in rules:
        tree = ('cat', Parser(pattern, defines).parse(), ('end', number))
        nullable, first, _ = pos.walk(tree)
        if nullable:
            raise RuleError('rule %d matches the empty text' % number)
        start |= first
    start = frozenset(start)
    states = [start, start]  # 0: inside a line, 1: at a line start
    index = {}
    transitions = []
    s = 0
    while s < len(states):
        by_target = {}
        order = []
        for code in range(NCLASSES):
            target = set()
            for p in states[s]:
                cs = pos.sets[p]
                if cs is not None and code in cs:
                    target |= pos.follow[p]
            if not target:
                continue
            target = frozenset(target)
            if target not in index:
                index[target] = len(states)
                states.append(target)
            t = index[target]
            if t not in by_target:
                by_target[t] = set()
                order.append(t)
            by_target[t].add(code)
        transitions.append([(by_target[t], t) for t in order])
        s += 1
    accepts = [sorted(pos.rule_of[p] for p in st if pos.rule_of[p]) for st in states]
    return accepts, transitions


def set_words(codes):
    words = [0] * 9
    for c in codes:
        words[c // 32] |= 1 << (c % 32)
    return words


def write_cpp(out, ns, accepts, transitions, source):
    lines = []
    w = lines.append
    w('// Generated by tools/lexgen.py from %s. Do not edit.' % source)
    w('#include "sql/parse/qlexlib.h"')
    w('')
    w('namespace %s {' % ns)
    w('')
    marks, trans, states = [], [], []
    for acc, tr in zip(accepts, transitions):
        lo = len(marks)
        marks.extend(acc)
        tlo = len(trans)
        trans.extend(tr)
        states.append((lo, len(marks), tlo, len(trans)))
    w('const std::int16_t kRules[] = {%s};' % ', '.join(str(r) for r in marks or [0]))
    w('const sql::YYLexTransition kTransitions[] = {')
    for codes, target in trans:
        w('    {{%s}, %d},' % (', '.join('0x%08xu' % x for x in set_words(codes)), target))
    w('};')
    w('const sql::YYLexState kStates[] = {')
    for lo, hi, tlo, thi in states:
        # Mark and match lists are the same list.
        w('    {%d, %d, %d, %d, %d, %d},' % (lo, hi, lo, hi, tlo, thi))
    w('};')
    step_rows = []
    for tr in transitions:
        row = [-1] * NCLASSES
        for codes, target in tr:
            for c in codes:
                row[c] = target
        step_rows.append(row)
    columns = {}
    class_of = []
    for c in range(NCLASSES):
        column = tuple(row[c] for row in step_rows)
        class_of.append(columns.setdefault(column, len(columns)))
    if len(columns) > 256:
        raise RuleError('more than 256 input classes')
    ordered = sorted(columns.items(), key=lambda e: e[1])
    w('const std::uint8_t kClassOf[] = {')
    for i in range(0, NCLASSES, 24):
        w('    ' + ' '.join('%d,' % c for c in class_of[i:i + 24]))
    w('};')
    w('const std::int16_t kStep[] = {')
    for s in range(len(step_rows)):
        w('    ' + ' '.join('%d,' % column[s] for column, _ in ordered))
    w('};')
    w('')
    w('}  // namespace %s' % ns)
    w('')
    w('namespace sql {')
    w('const YYLexTables& %s_tables() {' % ns.split('::')[-1])
    w('  static const YYLexTables tables{%s::kStates, %d, %s::kRules, %d, %s::kTransitions, %d,' %
      (ns, len(states), ns, len(marks), ns, len(trans)))
    w('                                  %s::kClassOf, %s::kStep, %d};' % (ns, ns, len(columns)))
    w('  return tables;')
    w('}')
    w('}  // namespace sql')
    with open(out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    try:
        defines, rules = read_rules(argv[1])
        accepts, transitions = build(defines, rules)
    except (RuleError, KeyError, ValueError, IndexError) as e:
        sys.stderr.write('lexgen: %s\n' % e)
        return 1
    write_cpp(argv[2], argv[3], accepts, transitions, argv[1].split('/')[-1])
    print('lexgen: %d states, %d transitions' %
          (len(accepts), sum(len(t) for t in transitions)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
