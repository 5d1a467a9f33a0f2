#!/usr/bin/env python3
"""The Debian package, installed as a user gets it.

Builds the package from this build tree with CPack, unpacks it with dpkg-deb into a
temporary root and checks its contents, the desktop entry (desktop-file-validate), the
MIME types (xmllint, update-mime-database) and the user guide. Then runs the unpacked
program with its whole tree read-only (as the unprivileged user "nobody" when run as root,
since root writes into read-only folders): a summary table from the command line without
a display, and a start and close of the window under Xvfb. The log must go to the user's
state folder and nothing may be written under the unpacked root.

usage: check_package.py BUILD_DIR
"""
import glob
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import zipfile

BUILD = os.path.abspath(sys.argv[1])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def run(args, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.STDOUT)
    kw.setdefault("timeout", 240)
    return subprocess.run(args, text=True, **kw)


def snapshot(root):
    """Every path under root with its size and modification time."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            entries[os.path.relpath(path, root)] = (st.st_size, st.st_mtime_ns)
    return entries


def main():
    work = tempfile.mkdtemp(prefix="stat3zk-package-")
    os.chmod(work, 0o755)  # the unprivileged user reaches the unpacked tree through it
    try:
        test(work)
    finally:
        for folder, dirs, _ in os.walk(work):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("package checks passed")
    return 0


def test(work):
    # --- build and unpack -----------------------------------------------------------
    out = os.path.join(work, "out")
    built = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out,
                 "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"])
    debs = glob.glob(os.path.join(out, "*.deb"))
    if not check(built.returncode == 0 and len(debs) == 1, "cpack builds one .deb:\n" + built.stdout):
        return
    deb = debs[0]
    info = run(["dpkg-deb", "--field", deb, "Package", "Depends"]).stdout
    check("Package: stat3zk" in info, "package name")
    check("libqt6sql6-sqlite" in info and "xdg-utils" in info, "dependencies named: " + info)
    root = os.path.join(work, "root")
    check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x")

    data = os.path.join(root, "usr/share/stat3zk")
    for path in ["usr/bin/stat3zk", "usr/share/stat3zk/sys.mdb", "usr/share/stat3zk/templates/data_tpl.dat",
                 "usr/share/stat3zk/templates/report1.xdt", "usr/share/stat3zk/help/index.html",
                 "usr/share/applications/stat3zk.desktop", "usr/share/mime/packages/stat3zk.xml",
                 "usr/share/icons/hicolor/scalable/apps/stat3zk.svg"]:
        check(os.path.isfile(os.path.join(root, path)), "installed: " + path)
    check(os.path.isdir(os.path.join(data, "trans/import")), "installed: the import's folder")
    for size in (16, 24, 32, 48, 64, 128, 256):
        check(os.path.isfile(os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/stat3zk.png" % (size, size))),
              "icon %d" % size)
    check(not os.path.exists(os.path.join(root, "usr/bin/log.txt")), "no log in the package")
    # Everything the build's program folder holds for the import goes with the program.
    source_import = os.path.join(BUILD, "stat3zk/trans/import")
    for name in os.listdir(source_import):
        check(os.path.exists(os.path.join(data, "trans/import", name)), "import file installed: " + name)

    # --- desktop entry, MIME types, guide ---------------------------------------------
    desktop = os.path.join(root, "usr/share/applications/stat3zk.desktop")
    validated = run(["desktop-file-validate", desktop])
    check(validated.returncode == 0 and not validated.stdout.strip(), "desktop-file-validate: " + validated.stdout)
    entry = open(desktop, encoding="utf-8").read()
    check("Name[ru]=Статистика 3-ЖК" in entry and "Categories=Office;" in entry, "Russian name, Office")
    mime_xml = os.path.join(root, "usr/share/mime/packages/stat3zk.xml")
    check(run(["xmllint", "--noout", mime_xml]).returncode == 0, "xmllint on the MIME types")
    mime = os.path.join(work, "mime")
    os.makedirs(os.path.join(mime, "packages"))
    shutil.copy(mime_xml, os.path.join(mime, "packages"))
    updated = run(["update-mime-database", "-V", mime])
    check(updated.returncode == 0 and "error" not in updated.stdout.lower(), "update-mime-database: " + updated.stdout)
    globs = open(os.path.join(mime, "globs2"), encoding="utf-8").read()
    declared = [t for t in entry.split("MimeType=")[1].splitlines()[0].split(";") if t]
    for pattern in ("*.3zz", "*.3zk"):
        types = [line.split(":")[1] for line in globs.splitlines() if line.endswith(":" + pattern)]
        check(len(types) == 1 and types[0] in declared, pattern + " maps to a type the entry opens: %s" % types)
    check(run(["xmllint", "--html", "--noout", os.path.join(data, "help/index.html")]).returncode == 0,
          "the guide is well-formed HTML")

    # --- the program, read-only -------------------------------------------------------
    user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
    home = os.path.join(work, "home")
    for sub in ("", "config", "state", "data", "runtime", "tmp", "files"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, sub), 0o700)
        if user:
            os.chown(os.path.join(home, sub), user.pw_uid, user.pw_gid)
    sample = os.path.join(home, "files", "sample.3zk")
    shutil.copy(os.path.join(data, "templates/data_tpl.dat"), sample)
    with sqlite3.connect(sample) as db:
        db.execute("INSERT INTO Companys (ID, GUID, YearInfo, LegalForm, Name, HoldingTitle) VALUES "
                   "(1, '{0D3C1B2A-0000-4000-8000-000000000001}', 2015, 'ООО', 'Ромашка', 'Нет')")
        db.execute("INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
                   "DateBegin, ID_State) VALUES (1, 1, 1, 'ОМС12345НЭ', 'ОМС', '12345', 'НЭ', 'Тарский', "
                   "'2005-04-01', 1)")
    if user:
        os.chown(sample, user.pw_uid, user.pw_gid)
        os.chown(os.path.join(home, "files"), user.pw_uid, user.pw_gid)
    os.chmod(home, 0o755)
    for folder, dirs, files in os.walk(root):
        for name in files + dirs:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, os.stat(path).st_mode & 0o555)
    os.chmod(root, 0o555)
    before = snapshot(root)

    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8",
           "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_STATE_HOME": os.path.join(home, "state"),
           "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
           "TMPDIR": os.path.join(home, "tmp"), "ASAN_OPTIONS": "detect_leaks=0",
           "UBSAN_OPTIONS": "print_stacktrace=1"}
    prefix = (["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups", "--"]
              if user else [])
    program = os.path.join(root, "usr/bin/stat3zk")
    log = os.path.join(home, "state/stat3zk/log.txt")

    shown = run(prefix + [program, "--version"], env=env)
    check(shown.returncode == 0 and "Статистика 3-ЖК" in shown.stdout, "--version without a display: " + shown.stdout)

    workbook = os.path.join(home, "files", "summary.xlsx")
    exported = run(prefix + [program, "--export-summary", sample, workbook], env=env)
    check(exported.returncode == 0, "--export-summary from the read-only tree: " + exported.stdout)
    check(zipfile.is_zipfile(workbook), "the summary workbook is written")
    check(os.path.isfile(log), "the command line's log is in the state folder")

    # A start and close of the window on a virtual display; its log replaces the command line's.
    os.remove(log)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-ac"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        display = ":" + xvfb.stdout.readline().strip()
        genv = dict(env, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        gui = subprocess.Popen(prefix + [program], env=genv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
        window = None
        deadline = time.time() + 120
        while time.time() < deadline and gui.poll() is None and not window:
            found = run(["xdotool", "search", "--onlyvisible", "--name", "Статистика 3-ЖК 2016"],
                        env=dict(os.environ, DISPLAY=display))
            window = found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None
            time.sleep(0.5)
        if check(window is not None, "the main window shows"):
            time.sleep(1)
            run(["xdotool", "windowfocus", "--sync", window, "key", "ctrl+q"], env=dict(os.environ, DISPLAY=display))
        try:
            output = gui.communicate(timeout=60)[0]
        except subprocess.TimeoutExpired:
            gui.kill()
            output = gui.communicate()[0]
        check(gui.returncode == 0, "the window closes with Ctrl+Q, exit code %s: %s" % (gui.returncode, output))
    finally:
        xvfb.terminate()
        xvfb.wait()

    text = open(log, "rb").read().decode("cp1251") if os.path.isfile(log) else ""
    check("*** Программа запущена ***" in text and "*** Завершение работы программы ***" in text,
          "the window's log is complete in the state folder:\n" + text)
    check(os.path.isfile(os.path.join(home, "config/stat3zk/stat3zk.conf")), "settings are written")
    after = snapshot(root)
    check(after == before, "nothing written under the unpacked root: %s" %
          sorted(set(after.items()) ^ set(before.items()))[:10])


if __name__ == "__main__":
    sys.exit(main())
