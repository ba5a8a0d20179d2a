#!/usr/bin/env python3
"""Checks an AAR written by scripts/package_aar.sh and the symbols zip beside it.

  scripts/check_aar.py [--ndk-major N] AAR SYMBOLS_ZIP
      check; exit 1 with the problems. With --ndk-major, every abi.json must
      name that NDK (0 for the Debian stand-in); without, any major version.
  scripts/check_aar.py --self-test [--ndk-major N] AAR SYMBOLS_ZIP
      check, then check that broken copies of both are refused

The AAR must hold exactly the entries below; its libraries must be stripped of
their symbol tables and the symbols zip's must not be; every library must
have the machine of its ABI, exactly the documented exports and every PT_LOAD
aligned to at least 16 KiB (tests/check_exports.cmake, as for the builds).
"""
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ANDROID_NS = "{http://schemas.android.com/apk/res/android}"
# ABI -> (ELF class, e_machine)
ABIS = {
    "armeabi-v7a": (1, 40),   # ELFCLASS32, EM_ARM
    "arm64-v8a": (2, 183),    # ELFCLASS64, EM_AARCH64
    "x86_64": (2, 62),        # ELFCLASS64, EM_X86_64
}
API = 24
# What prefab accepts for "stl".
STLS = {"c++_shared", "c++_static", "none", "system"}
MODULE = "prefab/modules/vantrel"


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        m = re.search(r"^project\(Vantrel VERSION ([0-9.]+)", f.read(), re.M)
    return m.group(1)


def expected_entries():
    names = ["AndroidManifest.xml", "classes.jar", "proguard.txt", "R.txt",
             "prefab/prefab.json", MODULE + "/module.json", MODULE + "/include/Vantrel.h",
             MODULE + "/include/Vantrel_vulkan.h"]
    for abi in ABIS:
        names += ["jni/%s/libVantrel.so" % abi,
                  "%s/libs/android.%s/abi.json" % (MODULE, abi),
                  "%s/libs/android.%s/libVantrel.so" % (MODULE, abi)]
    return set(names)


# ---- ELF ----------------------------------------------------------------------

def elf_sections(data):
    """(class, machine, {section name: bytes}, [PT_LOAD p_align offsets])."""
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    cls, endian = data[4], data[5]
    e = "<" if endian == 1 else ">"
    machine = struct.unpack_from(e + "H", data, 18)[0]
    if cls == 1:
        phoff, shoff = struct.unpack_from(e + "II", data, 28)
        phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from(e + "HHHHH", data, 42)
    else:
        phoff, shoff = struct.unpack_from(e + "QQ", data, 32)
        phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from(e + "HHHHH", data, 54)
    heads = []
    for k in range(shnum):
        at = shoff + k * shentsize
        if cls == 1:
            name, _, _, _, off, size = struct.unpack_from(e + "IIIIII", data, at)
        else:
            name, _, _, _, off, size = struct.unpack_from(e + "IIQQQQ", data, at)
        heads.append((name, off, size))
    sections = {}
    if heads:
        _, stroff, strsize = heads[shstrndx]
        names = data[stroff:stroff + strsize]
        for name, off, size in heads:
            end = names.index(b"\0", name)
            sections[names[name:end].decode()] = data[off:off + size]
    align_at = []
    for k in range(phnum):
        at = phoff + k * phentsize
        if struct.unpack_from(e + "I", data, at)[0] == 1:   # PT_LOAD
            align_at.append(at + (28 if cls == 1 else 48))
    return cls, machine, sections, align_at


def check_library(where, data, abi, want_symtab, exports, problems):
    try:
        cls, machine, sections, _ = elf_sections(data)
    except (ValueError, struct.error, IndexError) as err:
        problems.append("%s: unreadable ELF (%s)" % (where, err))
        return
    if (cls, machine) != ABIS[abi]:
        problems.append("%s: ELF class %d machine %d, want %s for %s"
                        % (where, cls, machine, ABIS[abi], abi))
    if want_symtab and ".symtab" not in sections:
        problems.append("%s: no .symtab (the symbols zip must hold unstripped libraries)" % where)
    for debug in (".debug_info", ".debug_line"):
        if want_symtab and debug not in sections:
            problems.append("%s: no %s (crash reports would have no file:line)" % (where, debug))
    if not want_symtab and ".symtab" in sections:
        problems.append("%s: has a .symtab (the AAR's libraries must be stripped)" % where)
    if ".dynsym" not in sections:
        problems.append("%s: no .dynsym" % where)
    # Exports and alignment exactly as the test suite checks its own builds.
    with tempfile.NamedTemporaryFile(suffix=".so") as f:
        f.write(data)
        f.flush()
        run = subprocess.run(
            ["cmake", "-DREADELF=" + os.environ.get("READELF", "readelf"),
             "-DLIBRARY=" + f.name, "-DEXPECTED=" + exports,
             "-P", os.path.join(ROOT, "tests", "check_exports.cmake")],
            capture_output=True, text=True)
        if run.returncode != 0:
            text = (run.stdout + run.stderr).replace(f.name, where)
            problems.append("%s: %s" % (where, " ".join(text.split())))


def build_id(data):
    try:
        return elf_sections(data)[2].get(".note.gnu.build-id")
    except (ValueError, struct.error, IndexError):
        return None


# ---- The package ------------------------------------------------------------

def load_json(z, name, problems):
    try:
        return json.loads(z.read(name))
    except (KeyError, ValueError) as err:
        problems.append("%s: does not parse (%s)" % (name, err))
        return None


def check(aar_path, symbols_path, exports, ndk_major=None):
    problems = []
    version = project_version()
    with zipfile.ZipFile(aar_path) as aar:
        names = {n for n in aar.namelist() if not n.endswith("/")}
        want = expected_entries()
        for n in sorted(want - names):
            problems.append("missing %s" % n)
        for n in sorted(names - want):
            problems.append("unexpected entry %s" % n)
        entry = lambda n: aar.read(n) if n in names else None

        manifest = entry("AndroidManifest.xml")
        if manifest is not None:
            try:
                root = ET.fromstring(manifest)
                if root.tag != "manifest" or root.get("package") != "com.vorlek.kavim":
                    problems.append("AndroidManifest.xml: package %r, want com.vorlek.kavim"
                                    % root.get("package"))
                sdk = root.find("uses-sdk")
                if sdk is None or sdk.get(ANDROID_NS + "minSdkVersion") != str(API):
                    problems.append("AndroidManifest.xml: minSdkVersion is not %d" % API)
            except ET.ParseError as err:
                problems.append("AndroidManifest.xml: does not parse (%s)" % err)

        jar = entry("classes.jar")
        if jar is not None:
            with zipfile.ZipFile(io.BytesIO(jar)) as cj:
                for name in ("KavimManager", "KavimStream", "KavimStream$FrameInfo"):
                    try:
                        cf = cj.read("com/vorlek/kavim/%s.class" % name)
                        magic, minor, major = struct.unpack_from(">IHH", cf, 0)
                        if magic != 0xCAFEBABE or major != 52:
                            problems.append("classes.jar: %s.class major version %d, want 52 "
                                            "(javac --release 8)" % (name, major))
                    except KeyError:
                        problems.append("classes.jar: no com/vorlek/kavim/%s.class" % name)

        rules = entry("proguard.txt")
        with open(os.path.join(ROOT, "java", "proguard.txt"), "rb") as f:
            if rules is not None and rules != f.read():
                problems.append("proguard.txt: not the consumer rules of java/proguard.txt")
        if entry("R.txt") not in (None, b""):
            problems.append("R.txt: not empty")

        for name in ("Vantrel.h", "Vantrel_vulkan.h"):
            header = entry(MODULE + "/include/" + name)
            with open(os.path.join(ROOT, "include", name), "rb") as f:
                if header is not None and header != f.read():
                    problems.append("%s/include/%s: not include/%s" % (MODULE, name, name))

        if "prefab/prefab.json" in names:
            p = load_json(aar, "prefab/prefab.json", problems)
            if p is not None:
                for key, value in (("schema_version", 2), ("name", "vantrel"),
                                   ("version", version), ("dependencies", [])):
                    if p.get(key) != value:
                        problems.append("prefab/prefab.json: %s is %r, want %r"
                                        % (key, p.get(key), value))
        if MODULE + "/module.json" in names:
            m = load_json(aar, MODULE + "/module.json", problems)
            if m is not None:
                for key, value in (("library_name", "libVantrel"), ("export_libraries", [])):
                    if m.get(key) != value:
                        problems.append("module.json: %s is %r, want %r" % (key, m.get(key), value))

        stripped = {}
        for abi in ABIS:
            lib = entry("jni/%s/libVantrel.so" % abi)
            if lib is not None:
                stripped[abi] = lib
                check_library("jni/%s/libVantrel.so" % abi, lib, abi, False, exports, problems)
            base = "%s/libs/android.%s/" % (MODULE, abi)
            if base + "abi.json" in names:
                a = load_json(aar, base + "abi.json", problems)
                if a is not None:
                    for key, ok, what in (
                            ("abi", lambda v: v == abi, abi),
                            ("api", lambda v: v == API, API),
                            ("ndk", lambda v: type(v) is int and v >= 0 and
                             ndk_major in (None, v), "NDK %s" % ("major" if ndk_major is None
                                                                else ndk_major)),
                            ("stl", lambda v: v in STLS, "one of " + ", ".join(sorted(STLS))),
                            ("static", lambda v: v is False, False)):
                        if key not in a or not ok(a[key]):
                            problems.append("%sabi.json: %s is %r, want %s"
                                            % (base, key, a.get(key), what))
            prefab_lib = entry(base + "libVantrel.so")
            if prefab_lib is not None and prefab_lib != lib:
                problems.append("%slibVantrel.so: not the library of jni/%s" % (base, abi))

    with zipfile.ZipFile(symbols_path) as sym:
        names = {n for n in sym.namelist() if not n.endswith("/")}
        want = {"%s/libVantrel.so" % abi for abi in ABIS}
        for n in sorted(want - names):
            problems.append("symbols zip: missing %s" % n)
        for n in sorted(names - want):
            problems.append("symbols zip: unexpected entry %s" % n)
        for abi in ABIS:
            n = "%s/libVantrel.so" % abi
            if n not in names:
                continue
            lib = sym.read(n)
            check_library("symbols zip " + n, lib, abi, True, exports, problems)
            # ndk-stack and Play match the two by build id.
            if build_id(lib) is None:
                problems.append("symbols zip %s: no build id" % n)
            elif abi in stripped and build_id(lib) != build_id(stripped[abi]):
                problems.append("symbols zip %s: build id differs from jni/%s's" % (n, abi))
    return problems


# ---- Self-test: broken copies must be refused ---------------------------------

def rewrite(src, dst, change):
    """Copies zip src to dst; change(name, data) returns new data or None to drop."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = change(info.filename, zin.read(info.filename))
            if data is not None:
                zout.writestr(info.filename, data)
        extra = change(None, None)
        if extra:
            for name, data in extra:
                zout.writestr(name, data)


def set_json(name, key, value):
    def change(n, data):
        if n != name:
            return None if n is None else data
        d = json.loads(data)
        d[key] = value
        return json.dumps(d).encode()
    return change


def self_test(aar, symbols, exports):
    with zipfile.ZipFile(symbols) as z:
        unstripped_arm64 = z.read("arm64-v8a/libVantrel.so")
    with zipfile.ZipFile(aar) as z:
        stripped_x86 = z.read("jni/x86_64/libVantrel.so")
        stripped_arm64 = z.read("jni/arm64-v8a/libVantrel.so")

    def replace(name, data):
        return lambda n, d: (data if n == name else (None if n is None else d))

    def four_k_pages(n, d):
        if n != "jni/x86_64/libVantrel.so":
            return None if n is None else d
        d = bytearray(d)
        struct.pack_into("<Q", d, elf_sections(bytes(d))[3][0], 4096)
        return bytes(d)

    def class_major(n, d):
        if n != "classes.jar":
            return None if n is None else d
        out = io.BytesIO()
        with zipfile.ZipFile(io.BytesIO(d)) as zi, zipfile.ZipFile(out, "w") as zo:
            for i in zi.infolist():
                b = zi.read(i.filename)
                if i.filename.endswith("KavimManager.class"):
                    b = b[:6] + struct.pack(">H", 55) + b[8:]
                zo.writestr(i.filename, b)
        return out.getvalue()

    keep = lambda n, d: None if n is None else d
    drop = lambda name: lambda n, d: None if n in (None, name) else d
    extra_abi = lambda n, d: [("jni/x86/libVantrel.so", stripped_x86)] if n is None else d
    manifest = lambda n, d: (d.replace(b'minSdkVersion="24"', b'minSdkVersion="21"')
                             if n == "AndroidManifest.xml" else (None if n is None else d))
    abi_json = "%s/libs/android.x86_64/abi.json" % MODULE

    # (what is broken, change to the AAR, change to the symbols zip, expected problem)
    cases = [
        ("R.txt missing", drop("R.txt"), keep, "missing R.txt"),
        ("an ABI too many", extra_abi, keep, "unexpected entry jni/x86/libVantrel.so"),
        ("unstripped library in the AAR", replace("jni/arm64-v8a/libVantrel.so", unstripped_arm64),
         keep, "jni/arm64-v8a/libVantrel.so: has a .symtab"),
        ("stripped library in the symbols zip", keep,
         replace("arm64-v8a/libVantrel.so", stripped_arm64), "arm64-v8a/libVantrel.so: no .symtab"),
        ("symbols without line tables", keep,
         replace("arm64-v8a/libVantrel.so", unstripped_arm64.replace(b".debug_line", b".xebug_line")),
         "arm64-v8a/libVantrel.so: no .debug_line"),
        ("64-bit library in the 32-bit slot", replace("jni/armeabi-v7a/libVantrel.so", stripped_arm64),
         keep, "jni/armeabi-v7a/libVantrel.so: ELF class 2 machine 183"),
        ("4 KiB PT_LOAD", four_k_pages, keep, "PT_LOAD aligned to 4096, below 16384"),
        ("Java 11 class file", class_major, keep, "major version 55"),
        ("manifest for API 21", manifest, keep, "minSdkVersion is not 24"),
        ("prefab schema 1", set_json("prefab/prefab.json", "schema_version", 1), keep,
         "schema_version is 1"),
        ("prefab version 0.1.0", set_json("prefab/prefab.json", "version", "0.1.0"), keep,
         "version is '0.1.0'"),
        ("module name", set_json(MODULE + "/module.json", "library_name", "vantrel"), keep,
         "library_name is 'vantrel'"),
        ("static library claimed", set_json(abi_json, "static", True), keep, "static is True"),
        ("wrong api", set_json(abi_json, "api", 21), keep, "api is 21"),
        ("NDK as a string", set_json(abi_json, "ndk", "27"), keep, "ndk is '27'"),
        ("unknown stl", set_json(abi_json, "stl", "libstdc++"), keep, "stl is 'libstdc++'"),
        ("JSON that does not parse", lambda n, d: b"{" if n == "prefab/prefab.json" else
         (None if n is None else d), keep, "prefab/prefab.json: does not parse"),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        bad_aar, bad_sym = os.path.join(tmp, "bad.aar"), os.path.join(tmp, "bad.zip")
        for what, change_aar, change_sym, want in cases:
            rewrite(aar, bad_aar, change_aar)
            rewrite(symbols, bad_sym, change_sym)
            got = check(bad_aar, bad_sym, exports)
            ok = any(want in p for p in got)
            print("%s refused: %s" % ("ok  " if ok else "FAIL", what))
            if not ok:
                print("      want a problem with %r, got %s" % (want, got))
                failed += 1
        # An export list with one more symbol: every library must then fail.
        more = os.path.join(tmp, "exports.txt")
        shutil.copy(exports, more)
        with open(more, "a") as f:
            f.write("VantrelNotExported\n")
        got = check(aar, symbols, more)
        n = sum("missing: VantrelNotExported" in p for p in got)
        ok = n == 2 * len(ABIS)
        print("%s refused: an export missing from every library (%d of %d)"
              % ("ok  " if ok else "FAIL", n, 2 * len(ABIS)))
        failed += not ok
    return failed


def main(argv):
    args = argv[1:]
    selftest = args[:1] == ["--self-test"]
    if selftest:
        args = args[1:]
    ndk_major = None
    if args[:1] == ["--ndk-major"] and len(args) > 1 and args[1].isdigit():
        ndk_major = int(args[1])
        args = args[2:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    aar, symbols = args
    exports = os.path.join(ROOT, "tests", "exported_symbols.txt")
    problems = check(aar, symbols, exports, ndk_major)
    for p in problems:
        print("problem: " + p)
    if problems:
        print("FAIL: %s / %s: %d problems" % (aar, symbols, len(problems)))
        return 1
    print("%s and %s: every entry present, classes for Java 8, libraries of the right machine, "
          "stripped in the AAR and not in the symbols zip (which has debug information), "
          "16 KiB segments, documented exports, "
          "prefab metadata complete" % (aar, symbols))
    if selftest:
        failed = self_test(aar, symbols, exports)
        if failed:
            print("FAIL: %d broken packages were not refused" % failed)
            return 1
        print("every broken package refused")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
