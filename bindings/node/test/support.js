'use strict';
// What the binding tests share: the scenario every test process plays and what it must report.

const fs = require('node:fs');
const path = require('node:path');

const testdata = path.join(__dirname, '..', '..', 'testdata');

// The simulated platform reads the scenario at its first call, so it has to be named before the
// binding touches the library.
process.env.VIREO_SCENARIO = process.env.VIREO_SCENARIO || path.join(testdata, 'unicode.json');

const expected = JSON.parse(fs.readFileSync(path.join(testdata, 'unicode.expected.json'), 'utf8'));

// The record as a test compares it: a signal strength that the library simulates becomes null
// when it lies in the simulated range, as the expectations write it.
function comparable(actual, wanted) {
    const simulated = wanted.rssi === null && Number.isInteger(actual.rssi) &&
                      actual.rssi >= -89 && actual.rssi <= -60;
    return simulated ? { ...actual, rssi: null } : actual;
}

module.exports = { comparable, expected, testdata };
