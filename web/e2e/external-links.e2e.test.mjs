import assert from "node:assert/strict";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { launchApp, makeProfile, registerRecordingHandler } from "./harness.mjs";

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
