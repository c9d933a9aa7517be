"""A python3-tds client for the conformance tests.

usage: pytds_client.py PORT DATABASE MODE BATCH
The login is sa; the password comes from TDSLITE_TEST_PASSWORD. Prints one JSON object:
  query:  {"results": [{"columns": [...], "rows": [[...]]}], "rowcount": N} or {"error": {...}}
  vanish: runs the batch, then exits without closing the connection.
  transaction: autocommit off; runs the batch, commits, runs it again, rolls back.
Values print as str(); None as null.
"""
import json
import os
import sys

import pytds


def error_fields(exc):
    return {
        "number": getattr(exc, "number", None),
        "state": getattr(exc, "state", None),
        "severity": getattr(exc, "severity", None),
        "line": getattr(exc, "line", None),
        "message": getattr(exc, "text", str(exc)),
    }


def main():
    port, database, mode, batch = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    try:
        conn = pytds.connect(server="127.0.0.1", port=port, database=database, user="sa",
                             password=os.environ["TDSLITE_TEST_PASSWORD"],
                             autocommit=(mode != "transaction"),
                             login_timeout=10, timeout=10, disable_connect_retry=True)
    except pytds.Error as exc:
        print(json.dumps({"error": error_fields(exc)}, ensure_ascii=False))
        return
    cursor = conn.cursor()
    if mode == "vanish":
        cursor.execute(batch)
        sys.stdout.flush()
        os._exit(0)
    results = []
    if mode == "transaction":
        try:
            cursor.execute(batch)
            conn.commit()
            cursor.execute(batch)
            conn.rollback()
            print(json.dumps({"transaction": "done"}))
        except pytds.Error as exc:
            print(json.dumps({"error": error_fields(exc)}, ensure_ascii=False))
        conn.close()
        return
    try:
        cursor.execute(batch)
        while True:
            if cursor.description:
                results.append({
                    "columns": [d[0] for d in cursor.description],
                    "rows": [[None if v is None else str(v) for v in row]
                             for row in cursor.fetchall()],
                })
            if not cursor.nextset():
                break
        print(json.dumps({"results": results, "rowcount": cursor.rowcount},
                         ensure_ascii=False))
    except pytds.Error as exc:
        print(json.dumps({"results": results, "error": error_fields(exc)}, ensure_ascii=False))
    conn.close()


main()
