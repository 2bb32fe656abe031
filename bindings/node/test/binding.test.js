'use strict';
// The binding against the real library over the simulated platform (see ../../testdata).

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const { Worker } = require('node:worker_threads');

const { expected, expectedDocument } = require('./support');

// The document, also kept for the schema check that follows the tests (tests/README.md).
function kept(text) {
    const folder = process.env.VIREO_DOCUMENT_DIR;
    if (folder) {
        const name = 'node-' + require('node:crypto').createHash('sha1').update(text)
            .digest('hex').slice(0, 16) + '.json';
        fs.writeFileSync(path.join(folder, name), text, 'utf8');
    }
    return text;
}
const vireo = require('..');

describe('device list', () => {
    test('count and info report every device in address order, texts unit for unit', () => {
        assert.equal(vireo.count(), expected.devices.length);
        expected.devices.forEach((device, index) => {
            assert.deepEqual(vireo.info(index),
                             { name: device.name, address: device.address, paired: device.paired });
        });
        // The emoji are surrogate pairs: two UTF-16 code units each, none lost or replaced.
        const buds = vireo.info(1).name;
        assert.equal(buds, '\u8033\u673a \ud83c\udfa7 Buds');
        assert.equal(buds.length, 10);
    });

    test('an index outside the list gives null', () => {
        for (const index of [-1, -2147483648, expected.devices.length, 2147483647, 2147483648,
                             Number.MAX_SAFE_INTEGER]) {
            assert.equal(vireo.info(index), null, `index ${index}`);
        }
    });

    test('an index that is not a whole number is refused', () => {
        for (const index of [undefined, null, '0', 1.5, NaN, Infinity, 0n, {}]) {
            assert.throws(() => vireo.info(index), TypeError, `index ${String(index)}`);
        }
    });

    test('devices() is the parsed document: every device, then the local adapters', () => {
        const document = vireo.devices();
        assert.ok(Array.isArray(document));
        const wanted = [...expected.devices, ...expected.adapters];
        assert.equal(document.length, wanted.length);
        document.forEach((record, index) => {
            assert.deepEqual(record, wanted[index], `record ${index}`);
        });
    });

    test('scanReport() says what the scan behind the list met', () => {
        const count = vireo.count();
        const report = vireo.scanReport();
        kept(JSON.stringify(report));
        assert.equal(report.list, 'calling-thread');
        assert.equal(report.deviceCount, count);
        assert.equal(report.answer, 'full');
        assert.deepEqual(report.radios.map((radio) => radio.name),
                         expected.adapters.map((adapter) => adapter.name));
    });

    test('devicesJson() is the library text itself, whole and unchanged', () => {
        const text = kept(vireo.devicesJson());
        assert.equal(typeof text, 'string');
        assert.ok(text.includes('"name":"Logitech \\"MX\\" Keys \\\\ \u952e\u76d8"'), text);
        assert.ok(text.includes('\ud83e\udec0'), 'the heart emoji in the LE device name');
        assert.equal(JSON.parse(text).length, vireo.devices().length);
        assert.equal(text, expectedDocument);
    });
});

describe('threads', () => {
    // Under ThreadSanitizer the lock's Atomics, done by V8 itself, are invisible, so it would
    // report the very races the lock prevents. AddressSanitizer catches them when it is missing.
    const unseenAtomics = process.env.VIREO_BINDINGS_SANITIZER === 'thread' &&
                          'ThreadSanitizer cannot see the Atomics of the lock';
    test('devicesJson() from worker threads and the main thread at once gives whole documents',
         { skip: unseenAtomics }, async () => {
        const reference = vireo.devicesJson();
        const script = `
            const { parentPort } = require('node:worker_threads');
            const vireo = require(${JSON.stringify(path.join(__dirname, '..'))});
            const texts = new Set();
            for (let i = 0; i < 50; ++i) {
                texts.add(vireo.devicesJson());
            }
            parentPort.postMessage([...texts]);
        `;
        const workers = Array.from({ length: 4 }, () => new Worker(script, { eval: true }));
        const answers = workers.map((worker) => new Promise((resolve, reject) => {
            worker.once('message', resolve);
            worker.once('error', reject);
        }));
        const texts = new Set();
        for (let i = 0; i < 50; ++i) {
            texts.add(vireo.devicesJson());
        }
        texts.forEach(kept);
        assert.deepEqual([...texts], [reference]);
        for (const workerTexts of await Promise.all(answers)) {
            assert.deepEqual(workerTexts, [reference]);
        }
    });
});

describe('device queries', () => {
    test('manufacturer names the maker from the address prefix', () => {
        const cases = [
            ['00:1A:7D:0A:0B:0C', 'Samsung Electronics'],
            ['00:03:93:12:34:56', 'Apple, Inc.'],
            ['00:1F:20:3C:4D:5E', 'Logitech'],
            ['00:25:56:11:22:33', 'Sony'],
            ['F5:E4:D3:C2:B1:A0', 'Unknown Manufacturer'],
            ['00:1a:7d:0a:0b:0c', 'Unknown Manufacturer'],
            ['\u5f20\u4f1f\u7684 iPhone \ud83c\udfa7', 'Unknown Manufacturer'],
            ['00:1A:7', 'Invalid Address'],
            ['', 'Invalid Address'],
        ];
        for (const round of ['first', 'cached', 'after clearCache']) {
            if (round === 'after clearCache') {
                assert.equal(vireo.clearCache(), true);
            }
            for (const [address, maker] of cases) {
                assert.equal(vireo.manufacturer(address), maker, `${round}: ${address}`);
            }
        }
    });

    test('battery levels lie from 1 to 100', () => {
        const levels = new Set();
        for (let i = 0; i < 200; ++i) {
            const level = vireo.batteryLevel('00:1A:7D:0A:0B:0C');
            assert.ok(Number.isInteger(level) && level >= 1 && level <= 100, `level ${level}`);
            levels.add(level);
        }
        assert.ok(levels.size > 1, 'the levels are drawn, not fixed');
    });

    test('hasService answers from the service table', () => {
        const cases = [['1800', true], ['180A', true], ['180f', false], ['180a', false],
                       ['1801', false], ['0x180F', false], ['', false],
                       ['0000180F-0000-1000-8000-00805F9B34FB', false]];
        for (const [uuid, offered] of cases) {
            assert.equal(vireo.hasService('F5:E4:D3:C2:B1:A0', uuid), offered, uuid);
        }
        const answers = new Set();
        for (let i = 0; i < 64; ++i) {
            answers.add(vireo.hasService('F5:E4:D3:C2:B1:A0', '180F'));
        }
        assert.deepEqual([...answers].sort(), [false, true]);
    });

    test('null and undefined texts get the library fixed answers', () => {
        for (const missing of [null, undefined]) {
            assert.equal(vireo.manufacturer(missing), null);
            assert.equal(vireo.batteryLevel(missing), -1);
            assert.equal(vireo.hasService(missing, '1800'), false);
            assert.equal(vireo.hasService('00:1A:7D:0A:0B:0C', missing), false);
        }
    });

    test('texts that are not strings, or hold a NUL, are refused', () => {
        for (const bad of [42, true, {}, ['00:1A:7D:0A:0B:0C'], Buffer.from('00:1A:7D')]) {
            assert.throws(() => vireo.manufacturer(bad), TypeError);
            assert.throws(() => vireo.batteryLevel(bad), TypeError);
            assert.throws(() => vireo.connect(bad), TypeError);
            assert.throws(() => vireo.hasService(bad, '1800'), TypeError);
            assert.throws(() => vireo.hasService('00:1A:7D:0A:0B:0C', bad), TypeError);
        }
        assert.throws(() => vireo.hasService('00:1A:7D:0A:0B:0C', '1800\0junk'), TypeError);
        assert.throws(() => vireo.manufacturer('00:1A:7D\0:0A'), TypeError);
    });
});

describe('console output', () => {
    // The library writes to the process's own standard output, so a child process runs it.
    function runChild(script) {
        const child = spawnSync(process.execPath, ['-e', script],
                                { cwd: path.join(__dirname, '..'), encoding: 'utf8' });
        assert.equal(child.status, 0, child.stderr);
        return child.stdout;
    }

    test('list() prints the listing; connect() announces and answers true', () => {
        const out = runChild(`
            require('./test/support');
            const vireo = require('.');
            vireo.list();
            process.stderr.write(String(vireo.connect('\u8033\u673a \ud83c\udfa7 Buds')));
            process.stderr.write(String(vireo.connect(null)));
        `);
        assert.deepEqual(out.split('\n'), [
            ...expected.listing,
            '\u5c1d\u8bd5\u8fde\u63a5\u5230\u8bbe\u5907: \u8033\u673a \ud83c\udfa7 Buds',
            '\u5c1d\u8bd5\u8fde\u63a5\u5230\u8bbe\u5907: ',
            '',
        ]);
    });
});

describe('loading', () => {
    test('a library that cannot be loaded gives VireoLibraryError at the first call', () => {
        const missing = vireo.open(path.join(__dirname, 'no-such-folder', vireo.LIBRARY_NAME));
        for (const call of [() => missing.count(), () => missing.info(0), () => missing.devices(),
                            () => missing.batteryLevel(null)]) {
            assert.throws(call, (error) => error instanceof vireo.VireoLibraryError &&
                                           error.code === 'VIREO_LIBRARY_NOT_LOADED' &&
                                           error.libraryPath === missing.libraryPath &&
                                           error.message.includes('VIREO_LIBRARY'));
        }
    });

    test('a failed search names VIREO_LIBRARY and the order it looked in', () => {
        const saved = process.env.VIREO_LIBRARY;
        delete process.env.VIREO_LIBRARY;
        try {
            const searched = vireo.open();
            if (searched.libraryPath !== vireo.LIBRARY_NAME) {
                return;  // a library lies beside the package: nothing is searched
            }
            let message = '';
            try {
                // Under LD_LIBRARY_PATH the loader may find one: then there is nothing to report.
                searched.count();
            } catch (error) {
                message = error.message;
            }
            if (message === '') {
                return;
            }
            const order = ['VIREO_LIBRARY (not set)', 'beside this package', 'the system loader']
                .map((step) => message.indexOf(step));
            assert.ok(!order.includes(-1), message);
            assert.deepEqual(order, [...order].sort((a, b) => a - b), message);
        } finally {
            if (saved !== undefined) {
                process.env.VIREO_LIBRARY = saved;
            }
        }
    });

    test('the TypeScript declarations name exactly what the module exports', () => {
        const declarations = fs.readFileSync(path.join(__dirname, '..', 'index.d.ts'), 'utf8');
        const declared = [...declarations.matchAll(/^export (?:function|const|class) (\w+)/gm)]
            .map((match) => match[1]);
        assert.deepEqual(declared.sort(), Object.keys(vireo).sort());
        const members = declarations.slice(declarations.indexOf('export interface Vireo'));
        const methods = [...members.slice(0, members.indexOf('\n}')).matchAll(/^    (\w+)\(/gm)]
            .map((match) => match[1]);
        const opened = vireo.open();
        assert.deepEqual(methods.sort(),
                         Object.keys(opened).filter((key) => typeof opened[key] === 'function').sort());
    });

    test('without a path, VIREO_LIBRARY wins, then the library beside the package, then the loader', () => {
        const os = require('node:os');
        const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vireo-lookup-'));
        const named = process.env.VIREO_LIBRARY;
        try {
            fs.copyFileSync(path.join(__dirname, '..', 'index.js'), path.join(folder, 'index.js'));
            const copy = require(path.join(folder, 'index.js'));
            const beside = path.join(folder, copy.LIBRARY_NAME);
            const cases = [  // [VIREO_LIBRARY, a library beside the package, the path chosen]
                ['/opt/elsewhere/libvireo.so.0', true, '/opt/elsewhere/libvireo.so.0'],
                [undefined, true, beside],
                [undefined, false, copy.LIBRARY_NAME],
            ];
            for (const [environment, present, chosen] of cases) {
                if (environment === undefined) {
                    delete process.env.VIREO_LIBRARY;
                } else {
                    process.env.VIREO_LIBRARY = environment;
                }
                if (present) {
                    fs.writeFileSync(beside, '');
                } else {
                    fs.rmSync(beside, { force: true });
                }
                assert.equal(copy.open().libraryPath, chosen, `VIREO_LIBRARY=${environment}, beside: ${present}`);
            }
        } finally {
            if (named === undefined) {
                delete process.env.VIREO_LIBRARY;
            } else {
                process.env.VIREO_LIBRARY = named;
            }
            fs.rmSync(folder, { recursive: true, force: true });
        }
    });

    test('open() takes a path and serves the same library', () => {
        const again = vireo.open(process.env.VIREO_LIBRARY || vireo.open().libraryPath);
        assert.equal(again.count(), expected.devices.length);
        assert.deepEqual(again.info(4), vireo.info(4));
        assert.throws(() => vireo.open(42), TypeError);
    });
});
