'use strict';
// What follows from the notes alone: these functions read only what they
// are given, so they are tested without a browser (tests/web/rules_test.js).

// Whether the note's text is its own, typed or edited, rather than its
// file's: it holds one from its first edit on, and never loses it.
function isEdited(note) {
  return typeof note.text === 'string';
}

// What the page calls a note in its messages.
function describe(note) {
  return note.label || note.variable + ' (typed)';
}

// "a.txt, b.txt and c.txt"
function namesOf(notes) {
  const names = notes.map(describe);
  return names.length < 2 ? names.join('')
    : names.slice(0, -1).join(', ') + ' and ' + names[names.length - 1];
}

function nameOfModel(models, value) {
  return models.find((model) => model.value === value).name;
}

// The model a note is written for: a calculator file's own, else the
// student's choice.
function noteModel(note, choice) {
  return (note && note.model) || choice;
}

// The group is written for the model its notes share; where they differ,
// for the student's choice.
function groupModelOf(notes, choice) {
  const models = new Set(notes.map((note) => noteModel(note, choice)));
  return models.size === 1 ? [...models][0] : choice;
}

// Every kind of problem the notes have, at once: of their last
// conversions, of the group made of them (`group`), and of their models
// (`choice`: the student's, among the core's `models`).
function problemsOf(notes, group, choice, models) {
  const reported = notes.filter((note) => note.report);
  const tooLong = reported.filter((note) => note.report.tooLong);
  const badName = reported.filter((note) => ['variable', 'folder'].includes(note.report.field) ||
    note.report.suggestedVariable || note.report.suggestedFolder);
  const other = reported.filter((note) => note.report.error && !tooLong.includes(note) &&
    !badName.includes(note));
  const lines = [];
  if (tooLong.length > 0) {
    lines.push('Too long for one variable: ' + namesOf(tooLong) +
      ': split or shorten ' + (tooLong.length === 1 ? 'it' : 'each'));
  }
  if (badName.length > 0) {
    lines.push('No name, or a name the calculator refuses: ' + namesOf(badName) +
      ': see ' + (badName.length === 1 ? 'its line' : 'their lines'));
  }
  if (other.length > 0) {
    lines.push("Can't be made into a variable: " + namesOf(other) + ': see ' +
      (other.length === 1 ? 'its line' : 'their lines'));
  }
  lines.push(...group.problems);
  const model = groupModelOf(notes, choice);
  const others = notes.filter((note) => noteModel(note, choice) !== model);
  if (others.length > 0) {
    lines.push('The group is written for the ' + nameOfModel(models, model) + ', so ' +
      namesOf(others) +
      (others.length === 1 ? ', made for another calculator, is' : ', made for other calculators, are') +
      ' written for it too');
  }
  return lines;
}

// What a note's line shows, in `folder`, of the last `group` made; `inBox`:
// the box shows it.
function lineOf(note, group, folder, inBox) {
  const report = note.report || { error: '', size: 0, changes: [], warnings: [] };
  const inGroup = group.at ? group.at.get(note) : undefined;
  return {
    clash: inGroup !== undefined ? group.clashes[inGroup] : '',
    freeName: inGroup !== undefined ? group.freeNames[inGroup] : '',
    inBox,
    name: folder + '\\' + note.variable,
    from: (note.label ? 'from ' + note.label : 'typed') + (note.label && isEdited(note) ? ', edited' : ''),
    size: report.size,
    changed: report.changes.reduce((sum, change) => sum + change.count, 0),
    tooLong: report.tooLong,
    problem: report.error ||
      report.warnings.find((warning) => warning.includes('may be refused by the calculator')) || '',
    label: describe(note),
  };
}

// What a conversion of the note needs: its file while its text is
// unedited, else its text, as typed; `fallback` the code page of the
// student's language, for a file in none that the core tells.
function conversionRequest(note, { file, folder, model, fallback }, shown) {
  return {
    op: 'convert',
    bytes: file ? file.bytes : null,
    typed: file ? '' : (note.text || '').normalize('NFC'),
    whole: file ? file.size : 0,
    encoding: note.encoding,
    fallback,
    // Of an edited file's note too: its variable's name may be the file's, cut.
    name: (file ? file.name : note.fileName).normalize('NFC'),
    folder: folder.normalize('NFC'),
    variable: note.variable.normalize('NFC'),
    model,
    index: note.index,
    calculator: note.source === 'calculator' && !!file,
    preview: shown,
  };
}
