"""What the Python test scripts share about the JSON documents they see.

Every document a test makes is also kept in $VIREO_DOCUMENT_DIR for the schema check that
follows the tests (tests/README.md). Over the native simulator a scenario's seed fixes the drawn
signal strengths; the Windows library under Wine and the library over BlueZ draw them from the C
runtime, as under Windows, so two of their documents are compared with those taken as equal.
"""

import hashlib
import os

# The signal strengths the library draws for devices it does not measure, from the C runtime.
SIMULATED_RSSI = range(-89, -59)


def kept(text, prefix):
    """The document (str or bytes), also kept for the schema check when one is asked for."""
    folder = os.environ.get("VIREO_DOCUMENT_DIR")
    if folder:
        data = text if isinstance(text, bytes) else text.encode("utf-8")
        name = prefix + "-" + hashlib.sha1(data).hexdigest()[:16] + ".json"
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)
    return text


def comparable(document, reference):
    """The document with each simulated signal strength taken as equal to the reference's."""
    result = []
    for record, wanted in zip(document, reference):
        record = dict(record)
        if record.get("rssi") in SIMULATED_RSSI and wanted.get("rssi") in SIMULATED_RSSI:
            record["rssi"] = wanted["rssi"]
        result.append(record)
    return result + document[len(reference):]
