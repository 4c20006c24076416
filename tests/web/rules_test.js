// The page's pure functions (web/page/rules.js), without a browser: the
// file runs as the page runs it, a classic script, in a context of its own.
//
//   node --test tests/web/
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const rules = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(__dirname, '../../web/page/rules.js'), 'utf8'), rules);

const models = [{ value: 'ti89', name: 'TI-89' }, { value: 'ti92p', name: 'TI-92 Plus' }];
const fine = { error: '', size: 100, changes: [], warnings: [] };
const typed = (variable, fields = {}) => ({ label: '', variable, model: null, report: fine, ...fields });
const noGroup = { problems: [] };

test('names are listed as a sentence says them', () => {
  for (const [labels, said] of [
    [[], ''],
    [['a.txt'], 'a.txt'],
    [['a.txt', ''], 'a.txt and notes (typed)'],
    [['a.txt', 'b.txt', 'c.txt'], 'a.txt, b.txt and c.txt'],
  ]) {
    assert.equal(rules.namesOf(labels.map((label) => typed('notes', { label }))), said);
  }
});

test("the group is written for the model its notes share, else for the student's choice", () => {
  for (const [own, choice, model] of [
    [[], 'ti89', 'ti89'],
    [[null, null], 'ti92p', 'ti92p'],
    [['ti92p', 'ti92p'], 'ti89', 'ti92p'],
    [['ti92p', null], 'ti92p', 'ti92p'],
    [['ti92p', null], 'ti89', 'ti89'],
  ]) {
    assert.equal(rules.groupModelOf(own.map((value) => typed('a', { model: value })), choice), model,
      JSON.stringify(own) + ' ' + choice);
  }
});

test('each kind of problem is one line, naming every note that has it', () => {
  const long = { ...fine, error: 'too long', tooLong: true };
  const notes = [
    typed('a', { label: 'a.txt', report: long }),
    typed('b', { label: 'b.txt', report: long }),
    typed('c', { report: { ...fine, error: 'bad', field: 'variable' } }),
    typed('d', { report: { ...fine, suggestedFolder: 'main2' } }),
    typed('e', { label: 'e.89t', report: { ...fine, error: 'no room' } }),
    typed('f', { report: null }),
  ];
  assert.deepEqual([...rules.problemsOf(notes, { problems: ['Two notes are main\\a'] }, 'ti89', models)], [
    'Too long for one variable: a.txt and b.txt: split or shorten each',
    'No name, or a name the calculator refuses: c (typed) and d (typed): see their lines',
    "Can't be made into a variable: e.89t: see its line",
    'Two notes are main\\a',
  ]);
  assert.deepEqual([...rules.problemsOf([typed('a')], noGroup, 'ti89', models)], []);
});

test("notes of another model are named, the group being written for the student's choice", () => {
  const notes = [typed('a'), typed('b', { label: 'b.89t', model: 'ti92p' })];
  assert.deepEqual([...rules.problemsOf(notes, noGroup, 'ti89', models)], [
    'The group is written for the TI-89, so b.89t, made for another calculator, is written for it too',
  ]);
});

test("a note's line shows its name, where it came from, its size and its problem", () => {
  const report = { ...fine, size: 1234, changes: [{ count: 2 }, { count: 3 }],
    warnings: ['other', 'It may be refused by the calculator: x'] };
  const note = { label: 'a.txt', variable: 'a', text: 'its own', report };
  const group = { problems: [], at: new Map([[note, 1]]), clashes: ['', 'clash'], freeNames: ['', 'a2'] };
  assert.deepEqual({ ...rules.lineOf(note, group, 'main', true) }, {
    clash: 'clash', freeName: 'a2', inBox: true, name: 'main\\a', from: 'from a.txt, edited', size: 1234,
    changed: 5, tooLong: undefined, problem: 'It may be refused by the calculator: x', label: 'a.txt',
  });
  const line = rules.lineOf(typed('notes', { report: null }), noGroup, 'main', false);
  assert.equal(line.from, 'typed');
  assert.equal(line.clash, '');
  assert.equal(line.size, 0);
  assert.equal(rules.lineOf({ ...note, text: null }, noGroup, 'main', false).from, 'from a.txt');
});

test("a note's conversion takes its file while unedited, else its text", () => {
  const file = { name: 'cafe\u0301.txt', size: 9, bytes: new Uint8Array([1, 2]) };
  const note = { source: 'calculator', text: null, encoding: 'auto', fileName: 'cafe\u0301.txt',
    variable: 'cafe\u0301', index: 2 };
  const shared = { folder: 'main', model: 'ti92p', fallback: 'windows-1250' };
  assert.deepEqual({ ...rules.conversionRequest(note, { file, ...shared }, true) }, {
    op: 'convert', bytes: file.bytes, typed: '', whole: 9, encoding: 'auto', fallback: 'windows-1250',
    name: 'caf\u00e9.txt', folder: 'main', variable: 'caf\u00e9', model: 'ti92p', index: 2,
    calculator: true, preview: true,
  });
  const edited = rules.conversionRequest({ ...note, text: 'e\u0301t\u00e9' }, { file: null, ...shared }, false);
  assert.equal(edited.bytes, null);
  assert.equal(edited.typed, '\u00e9t\u00e9');
  assert.equal(edited.whole, 0);
  assert.equal(edited.name, 'caf\u00e9.txt');
  assert.equal(edited.calculator, false);
  assert.equal(edited.preview, false);
});
