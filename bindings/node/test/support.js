'use strict';
// What the binding tests share: the scenario every test process plays and what it must report.

const fs = require('node:fs');
const path = require('node:path');

const testdata = path.join(__dirname, '..', '..', 'testdata');

// The simulated platform reads the scenario at its first call, so it has to be named before the
// binding touches the library.
process.env.VIREO_SCENARIO = process.env.VIREO_SCENARIO || path.join(testdata, 'unicode.json');

const expected = JSON.parse(fs.readFileSync(path.join(testdata, 'unicode.expected.json'), 'utf8'));

// The library's document for the scenario, byte for byte: its seed fixes every simulated signal.
const expectedDocument = fs.readFileSync(
    path.join(testdata, '..', '..', 'tests', 'expected', 'unicode.json'), 'utf8');

module.exports = { expected, expectedDocument, testdata };
