import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { launchApp, makeProfile } from "./harness.mjs";

// Registers, in the profile's own XDG folders, a default handler for https and mailto links
// that only writes the URL it was given to a file.
function registerRecordingHandler(profile) {
  const record = join(profile.home, "opened.txt");
  const script = join(profile.home, "record-url.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  const applications = join(profile.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "qt-record-url.desktop"),
    `[Desktop Entry]\nType=Application\nName=Record URL\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n`,
  );
  mkdirSync(profile.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(profile.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=qt-record-url.desktop\nx-scheme-handler/mailto=qt-record-url.desktop\n",
  );
  return () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
}

test("clicked external links open in the system handler and the window stays on its page", async () => {
  const profile = makeProfile();
  const opened = registerRecordingHandler(profile);
  const app = await launchApp(profile);
  try {
    const { driver } = app;
    await driver.executeScript(`
      for (const [id, href, target] of [["plain", "https://example.invalid/plain", ""],
                                        ["blank", "https://example.invalid/blank", "_blank"],
                                        ["mail", "mailto:contact@example.invalid", "_blank"]]) {
        const a = document.createElement("a");
        a.id = id; a.href = href; a.textContent = id; a.style.display = "block";
        if (target) a.target = target;
        document.body.prepend(a);
      }`);
    await driver.findElement(By.id("plain")).click();
    await driver.findElement(By.id("blank")).click();
    await driver.findElement(By.id("mail")).click();
    await driver.wait(async () => opened().length >= 2, 10_000, "the handler to record two URLs");
    assert.deepEqual(opened().sort(), ["https://example.invalid/blank", "mailto:contact@example.invalid"]);
    assert.equal(await driver.getCurrentUrl(), "app://localhost/");
  } finally {
    await app.stop();
    profile.remove();
  }
});
