#!/usr/bin/python3
"""Download and verification benchmark: LiveUpdate against curl and unzip in the same run.

usage: bench/run.py [BUILD_DIR] [--size-mib N] [--runs N]

Serves one archive over loopback HTTP (lighttpd) and FTP (pyftpdlib), fetches it with the
engine's transfer code and with curl, alternately, and prints median wall times, the ratios
(ours / reference) and our peak resident memory. A signed HTTP download (the archive's size and
SHA-256 given, hashed while it streams) is timed against our unsigned one. The last lines are
"download ratio http=X ftp=Y" and "signed download ratio X (throttled to N MiB/s: Y)" (signed /
unsigned, at full loopback speed and with the server throttled to a network's pace).
"""
import argparse
import hashlib
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port):
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port}")


def timed(command):
    """Wall time and peak resident set (KiB) of one command."""
    start = time.perf_counter()
    with subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as p:
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        raise RuntimeError(f"{command[0]} failed with {p.returncode}")
    return elapsed, usage.ru_maxrss


def compare(name, ours, reference, runs, cleanup, check=lambda: None):
    our_times, ref_times, peak = [], [], 0
    for _ in range(runs):
        for command, times in ((ours, our_times), (reference, ref_times)):
            cleanup()
            elapsed, rss = timed(command)
            check()
            times.append(elapsed)
            if times is our_times:
                peak = max(peak, rss)
    ours_median, ref_median = statistics.median(our_times), statistics.median(ref_times)
    ratio = ours_median / ref_median
    print(f"{name}: ours {ours_median:.3f}s, reference {ref_median:.3f}s, ratio {ratio:.2f}, "
          f"our peak memory {peak / 1024:.1f} MiB")
    return ratio, peak, ref_median


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bench = os.path.join(args.build, "bin", "liveupdate-bench")

    work = tempfile.mkdtemp(prefix="liveupdate-bench-")
    processes = []
    try:
        served = os.path.join(work, "served")
        os.makedirs(served)
        payload = os.path.join(work, "payload.bin")
        with open(payload, "wb") as f:
            for _ in range(args.size_mib):
                f.write(os.urandom(1 << 20))
        archive = os.path.join(served, "HO_9_0_1_05.zip")
        subprocess.run(["zip", "-q", "-0", "-j", archive, payload], check=True)
        os.remove(payload)
        size = os.path.getsize(archive)
        print(f"archive: {size / (1 << 20):.0f} MiB, {args.runs} runs each, medians")

        http_port, ftp_port = free_port(), free_port()
        conf = os.path.join(work, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write(f'server.bind = "127.0.0.1"\nserver.port = {http_port}\n'
                    f'server.document-root = "{served}"\nserver.errorlog = "{work}/lighttpd.log"\n'
                    'mimetype.assign = ( "" => "application/octet-stream" )\n'
                    # The same file throttled to a network's pace, where the hash can hide behind the transfer.
                    '$HTTP["url"] =~ "^/throttled/" { connection.kbytes-per-second = 117000 }\n')
        os.makedirs(os.path.join(served, "throttled"))
        os.link(archive, os.path.join(served, "throttled", "HO_9_0_1_05.zip"))
        processes.append(subprocess.Popen(["/usr/sbin/lighttpd", "-D", "-f", conf]))
        processes.append(subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE, "scripts", "ftp_server.py"),
             str(ftp_port), served, "bench", "bench-pass"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_port(http_port)
        wait_port(ftp_port)

        out = os.path.join(work, "out")
        os.makedirs(out)
        target = os.path.join(out, "HO_9_0_1_05.zip")

        def clean_target():
            if os.path.exists(target):
                os.remove(target)

        def same_size():
            if os.path.getsize(target) != size:
                raise RuntimeError("the fetched file is not the archive")

        http_url = f"http://127.0.0.1:{http_port}/HO_9_0_1_05.zip"
        http_ratio, http_peak, _ = compare(
            "http", [bench, "http", http_url, target],
            ["curl", "-s", "-o", target, http_url], args.runs, clean_target, same_size)
        digest = hashlib.sha256()
        with open(archive, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        signed_ratio, signed_peak, _ = compare(
            "http signed / unsigned",
            [bench, "http", http_url, target, str(size), digest.hexdigest()],
            [bench, "http", http_url, target], args.runs, clean_target, same_size)
        throttled_url = f"http://127.0.0.1:{http_port}/throttled/HO_9_0_1_05.zip"
        throttled_ratio, _, throttled_time = compare(
            "http signed / unsigned, throttled",
            [bench, "http", throttled_url, target, str(size), digest.hexdigest()],
            [bench, "http", throttled_url, target], args.runs, clean_target, same_size)
        ftp_url = f"ftp://bench:bench-pass@127.0.0.1:{ftp_port}/HO_9_0_1_05.zip"
        ftp_ratio, ftp_peak, _ = compare(
            "ftp", [bench, "ftp", "127.0.0.1", str(ftp_port), "bench", "bench-pass",
                    "HO_9_0_1_05.zip", target],
            ["curl", "-s", "-o", target, ftp_url], args.runs, clean_target, same_size)

        shutil.copy(archive, target)
        scratch = os.path.join(out, "HO_9_0_1_05")

        def clean_scratch():
            shutil.rmtree(scratch, ignore_errors=True)

        unzip_both = ["sh", "-c", f'unzip -tqq "{target}" && unzip -qq -o -d "{scratch}" "{target}" '
                                  f'&& rm -rf "{scratch}"']
        verify_ratio, verify_peak, _ = compare(
            "verify", [bench, "verify", out, "HO_9_0_1_05.zip"], unzip_both, args.runs,
            clean_scratch)
        peak = max(http_peak, signed_peak, ftp_peak, verify_peak)
        print(f"peak memory {peak / 1024:.1f} MiB")
        print(f"verify ratio {verify_ratio:.2f}")
        print(f"download ratio http={http_ratio:.2f} ftp={ftp_ratio:.2f}")
        print(f"signed download ratio {signed_ratio:.2f} (throttled to "
              f"{size / (1 << 20) / throttled_time:.0f} MiB/s: {throttled_ratio:.2f})")
    finally:
        for p in processes:
            p.terminate()
            p.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
