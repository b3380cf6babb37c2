#!/usr/bin/python3
"""The dashboard's Outputs card shows live values relayed by ws-relay.

Runs the web UI and ws-relay under a fresh root, the relay on a free port to
which the browser moves the page's connections for port 6790 (the port the
dashboard page is given, which a running system holds), logs in with headless
Chromium and writes dashboard messages into the FIFO as the decoder does (one
open-write-close each): a value sent before the page opened arrives on
connecting, later ones as they come.
Exits 77 (skipped) when Chromium or Selenium is missing.

usage: dashboard_live_test.py <web-ui> <hash program> <ws-relay> <data dir> <stand-in dir> <artefact dir>

QUILLON_TEST_EMULATOR (blank-separated words) runs this tree's programs under an
emulator, as a cross build's tests do; the browser always runs natively.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../testing/python"))
from headless_browser import (EMULATOR, SKIP, free_port, move_websocket_port,  # noqa: E402
                              prepare_webui_root, selenium_or_reason, start_chromium)

STATUS_PORT = 6790


def wait_until(what, check, process, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if process.poll() is not None:
            raise RuntimeError(what + ": the program ended early")
        try:
            if check():
                return
        except OSError:
            pass
        time.sleep(0.1)
    raise RuntimeError(what + ": timed out")


def send(fifo, message):
    """One writer: open (the relay has the FIFO open for reading), write, close."""
    deadline = time.time() + 20
    while True:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.02)
    os.set_blocking(fd, True)
    os.write(fd, message.encode())
    os.close(fd)
    time.sleep(0.2)  # the next writer comes after the relay has seen the close


def main():
    program, hasher, relay, data_src, standin_dir, artefacts = sys.argv[1:7]
    sel, reason = selenium_or_reason()
    if sel is None:
        print("SKIP: " + reason)
        return SKIP
    By, ec = sel.By, sel.ec

    os.makedirs(artefacts, exist_ok=True)
    root = tempfile.mkdtemp(prefix="quillon-dashboard-")
    data, env = prepare_webui_root(root, data_src, standin_dir, EMULATOR + [hasher],
                                   "open-sesame")
    with open(os.path.join(root, "var/standin/ip-for-iface.out"), "w") as f:
        f.write("127.0.0.1\n")

    fifo = os.path.join(root, "tmp/quillon-dashboard-pipe")
    port = free_port()
    relay_port = free_port()
    log = open(os.path.join(artefacts, "programs.log"), "w")
    relay_process = subprocess.Popen(
        EMULATOR + [relay, "--port", str(relay_port), "--fifo", fifo, "--listen", "127.0.0.1"],
        stdout=log, stderr=subprocess.STDOUT)
    server = subprocess.Popen(
        EMULATOR + [program, "-port", str(port), "-logtostderr", "-iface", "qtest-none0"],
        cwd=data, env=env, stdout=log, stderr=subprocess.STDOUT)
    browser = None
    try:
        wait_until("ws-relay", lambda: os.path.exists(fifo) and
                   socket.create_connection(("127.0.0.1", relay_port), timeout=1).close() is None,
                   relay_process)
        wait_until("web UI", lambda: urllib.request.urlopen(
            f"http://127.0.0.1:{port}/static/style.css", timeout=1), server)
        # Sent while no page is open, as the decoder's start-up messages are.
        send(fifo, '{"dashboard_vid_input1":"Decode:1080p30"}')

        browser = start_chromium(sel, root + "/chromium-profile")
        move_websocket_port(browser, STATUS_PORT, relay_port)
        wait = sel.WebDriverWait(browser, 30)
        browser.get(f"http://127.0.0.1:{port}/dashboard")
        wait.until(ec.title_contains("Login"))
        browser.find_element(By.ID, "auth_password").send_keys("open-sesame")
        browser.find_element(By.ID, "login").click()
        wait.until(ec.title_contains("Dashboard"))

        def cell(key):
            return (By.CSS_SELECTOR, f'[data-status-key="{key}"]')

        wait.until(ec.text_to_be_present_in_element((By.ID, "live-state"), "live"))
        wait.until(ec.text_to_be_present_in_element(cell("dashboard_vid_input1"), "Decode:1080p30"))
        live = {
            "cp2": "NDI SOURCE STATUS: Connect to Main NDI-RX",
            "vid_res_two": "1280x720",
            "avbr_two": "41 Mbps",
        }
        for key, value in live.items():
            send(fifo, '{"%s":"%s"}' % (key, value))
        for key, value in live.items():
            wait.until(ec.text_to_be_present_in_element(cell(key), value))
        browser.save_screenshot(os.path.join(artefacts, "dashboard-live.png"))
        print(f"dashboard live values arrived; screenshot in {artefacts}")
        return 0
    finally:
        if browser is not None:
            browser.quit()
        for process in (server, relay_process):
            process.terminate()
            process.wait(timeout=30)
        log.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
