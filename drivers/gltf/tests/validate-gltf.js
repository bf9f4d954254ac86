// Runs the Khronos glTF validator over the files named on the command line
// and prints each report's error messages; exits 1 when any file has errors.
// Usage: node validate-gltf.js <node_modules folder> <file>...
const path = require('path');
const fs = require('fs');
const validator = require(path.join(process.argv[2], 'gltf-validator'));

async function main() {
    let failed = false;
    for (const file of process.argv.slice(3)) {
        const bytes = new Uint8Array(fs.readFileSync(file));
        const report = await validator.validateBytes(bytes, {
            uri: path.basename(file),
            externalResourceFunction: (uri) => Promise.reject(new Error('no external resources: ' + uri)),
        });
        const errors = report.issues.messages.filter((m) => m.severity === 0);
        console.log(`${file}: ${report.issues.numErrors} errors, ${report.issues.numWarnings} warnings`);
        for (const m of report.issues.messages.filter((m) => m.severity <= 1))
            console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''}: ${m.message}`);
        failed = failed || errors.length > 0;
    }
    process.exit(failed ? 1 : 0);
}

main().catch((error) => {
    console.error(error);
    process.exit(2);
});
