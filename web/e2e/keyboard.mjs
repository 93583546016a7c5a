// The keyboard in the window's tests: real key presses sent to whatever holds the focus, and
// where the focus is, told by a condition on the focused element `el`.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";

export function keyboardOf(driver) {
  const press = (...keys) =>
    driver
      .actions()
      .sendKeys(...keys)
      .perform();
  const focusIs = (condition) =>
    driver.executeScript(`const el = document.activeElement; return Boolean(el && (${condition}));`);
  const focusDescription = () =>
    driver.executeScript(
      `const el = document.activeElement;
       return el ? [el.tagName, el.getAttribute("aria-label") || el.getAttribute("placeholder") || el.textContent.trim().slice(0, 40)].join(" ") : "nothing";`,
    );

  /**
   * Presses Tab until the focused element meets the condition: past the page's last control the
   * focus goes round to its first, past any toast still on screen.
   */
  async function tabTo(condition, what, presses = 80) {
    const visited = [];
    for (let pressed = 0; pressed <= presses; pressed += 1) {
      if (await focusIs(condition)) return;
      visited.push(await focusDescription());
      await press(Key.TAB);
    }
    assert.fail(`the keyboard never reached ${what}; it went through ${[...new Set(visited)].join(" | ")}`);
  }

  async function assertFocus(condition, what) {
    assert.ok(await focusIs(condition), `the focus should be on ${what}, it is on ${await focusDescription()}`);
  }

  return { press, focusIs, focusDescription, tabTo, assertFocus };
}

/** Conditions on the focused element `el`. */
export const navLink = (label) => `el.tagName === "A" && el.textContent.trim() === ${JSON.stringify(label)}`;
export const button = (label) => `el.tagName === "BUTTON" && el.textContent.trim() === ${JSON.stringify(label)}`;
export const labelled = (label) => `el.getAttribute("aria-label") === ${JSON.stringify(label)}`;
