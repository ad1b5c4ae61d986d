#!/usr/bin/env python3
"""Writes the seed corpus for the Jet reader fuzz target into corpus/jet.

Run by hand after the writer changes: python3 fuzz/make_seeds.py build/tools/mdb/corvalt-mdb
Seeds are files our own engine writes, plus damaged copies of them: never cut-down fixtures.
"""
import os
import struct
import subprocess
import sys
import tempfile

PAGE = 4096


def tool(*args):
    subprocess.run([sys.argv[1], *args], check=True, stdout=subprocess.DEVNULL)


def pages(data):
    return [data[i:i + PAGE] for i in range(0, len(data), PAGE)]


def find_data_page(data, lval=False):
    for n, page in enumerate(pages(data)):
        owner = struct.unpack_from("<I", page, 4)[0]
        if page[0] == 1 and n > 1 and ((owner == 0x4C41564C) == lval) and (lval or owner > 5):
            return n
    raise SystemExit("no such page")


def patched(data, offset, new_bytes):
    b = bytearray(data)
    b[offset:offset + len(new_bytes)] = new_bytes
    return bytes(b)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "jet")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        def made(name, *inserts, deletes=()):
            path = os.path.join(tmp, name)
            tool("create", path)
            for values in inserts:
                tool("insert", path, "RD", *values)
            for key in deletes:
                tool("delete", path, "RD", str(key))
            return open(path, "rb").read()

        seeds = {}
        seeds["empty.mdb"] = made("empty.mdb")
        seeds["hosts.mdb"] = made("hosts.mdb", ["Host=127.0.0.1", "Port=3389", "Abstract=本机测试", "Remarks=短"],
                                  ["Host=::1", "Account=", "Remarks="], ["Abstract=Ä ö ü"])
        memo = made("memo.mdb", ["Host=127.0.0.1", "Remarks=" + "主机" * 2500], ["Remarks=" + "x" * 700])
        seeds["memo-chain.mdb"] = memo
        seeds["deleted.mdb"] = made("deleted.mdb", ["Host=a"], ["Host=b"], ["Host=c"], deletes=(1, 3))

        hosts = seeds["hosts.mdb"]
        rd_page = find_data_page(hosts)
        seeds["damaged-truncated.mdb"] = hosts[:3 * PAGE]
        seeds["damaged-odd-length.mdb"] = hosts[:-1000]
        seeds["damaged-jet3-version.mdb"] = patched(hosts, 0x14, b"\x00")
        # Row slots that point into the page header and past the page end.
        seeds["damaged-slots.mdb"] = patched(hosts, rd_page * PAGE + 0x0E, struct.pack("<HHH", 0x0005, 0x1FFF, 0x4FF0))
        # A row count that claims far more slots than the page can hold.
        seeds["damaged-slot-count.mdb"] = patched(hosts, rd_page * PAGE + 0x0C, struct.pack("<H", 0x7FFF))
        # RD's tdef (the data page's owner) with absurd column and index counts.
        rd_tdef = struct.unpack_from("<I", hosts, rd_page * PAGE + 4)[0]
        seeds["damaged-tdef-counts.mdb"] = patched(hosts, rd_tdef * PAGE + 0x2B, struct.pack("<HHII", 0xFFFF, 0xFFFF,
                                                                                             0xFFFF, 0xFFFF))
        # A table-definition chain that loops back on itself.
        seeds["damaged-tdef-loop.mdb"] = patched(hosts, rd_tdef * PAGE + 4, struct.pack("<I", rd_tdef))
        # The used-pages map pointing far beyond the end of the file.
        seeds["damaged-usage-map.mdb"] = patched(hosts, rd_tdef * PAGE + 0x37, struct.pack("<I", 0x00FFFF00))
        # A long-value chain whose first piece points back to itself.
        lval = find_data_page(memo, lval=True)
        first_slot = struct.unpack_from("<H", memo, lval * PAGE + 0x0E)[0] & 0x1FFF
        seeds["damaged-memo-loop.mdb"] = patched(memo, lval * PAGE + first_slot, struct.pack("<I", lval << 8))

        # Damage that once read as fewer rows or no tables, or let writes through.
        zero_page = lambda data, n: data[:n * PAGE] + bytes(PAGE) + data[(n + 1) * PAGE:]
        seeds["damaged-rd-page-zeroed.mdb"] = zero_page(hosts, rd_page)
        catalog_page = next(n for n, page in enumerate(pages(hosts))
                            if page[0] == 1 and n > 2 and struct.unpack_from("<I", page, 4)[0] == 2)
        seeds["damaged-catalog-page-zeroed.mdb"] = zero_page(hosts, catalog_page)
        rd_leaf = next(n for n, page in enumerate(pages(hosts))
                       if page[0] == 4 and struct.unpack_from("<I", page, 4)[0] == rd_tdef)
        seeds["damaged-index-root-zeroed.mdb"] = zero_page(hosts, rd_leaf)
        # A last-autonumber counter of -1 in a table that holds IDs 1-3.
        seeds["damaged-autonumber-negative.mdb"] = patched(hosts, rd_tdef * PAGE + 0x14, struct.pack("<i", -1))

    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
