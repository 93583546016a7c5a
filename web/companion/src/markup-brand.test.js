// @vitest-environment jsdom
// Checked by tsc (tsconfig.json names it): each `@ts-expect-error` fails the typecheck should
// a look-alike of the builder's output ever pass as markup again.
import { afterEach, expect, it } from "vitest";
import { Html, fixedMarkup, html } from "../../desktop/print/html.ts";
import { setMarkup, setMarkupList } from "./ui.js";

const PAYLOAD = '<img src=x onerror="window.__ran=1">';

afterEach(() => {
  document.body.replaceChildren();
});

it("takes the builder's output, and refuses anything else shaped like it, before writing", () => {
  const element = document.body.appendChild(document.createElement("div"));
  setMarkup(element, html`<p>${PAYLOAD}</p>`);
  setMarkup(element, fixedMarkup("<b>fixe</b>"));
  expect(element.innerHTML).toBe("<b>fixe</b>");

  // What an untyped caller could pass: each is refused though a cast got it past tsc.
  const lookAlikes = [
    { text: PAYLOAD },
    { text: PAYLOAD, toString: () => PAYLOAD },
    Object.defineProperty(Object.create(Html.prototype), "text", { value: PAYLOAD }),
    PAYLOAD,
  ].map((value) => /** @type {Html} */ (/** @type {unknown} */ (value)));
  for (const lookAlike of lookAlikes) {
    expect(() => setMarkup(element, lookAlike)).toThrow(TypeError);
    expect(() => setMarkupList(element, [html`<p>ok</p>`, lookAlike])).toThrow(TypeError);
  }
  expect(element.innerHTML).toBe("<b>fixe</b>");
  expect(document.querySelectorAll("img")).toHaveLength(0);
});

it("is typed so that an object of markup's shape is not markup", () => {
  const element = document.createElement("div");
  // @ts-expect-error: a plain object with a text is not `Html`
  expect(() => setMarkup(element, { text: PAYLOAD })).toThrow(TypeError);
  // @ts-expect-error: nor is it as an entry of a list
  expect(() => setMarkupList(element, [{ text: PAYLOAD }])).toThrow(TypeError);
  // @ts-expect-error: nor can markup be made outside the builder
  expect(() => new Html(Symbol("Html maker"), PAYLOAD)).toThrow(TypeError);
  // Markup a value is made of passes whole; a look-alike inside the template is escaped.
  const inner = /** @type {Html} */ (/** @type {unknown} */ ({ text: PAYLOAD }));
  expect(html`<p>${inner}</p>`.text).toBe("<p>[object Object]</p>");
  expect(html`<p>${html`<b>${"<i>"}</b>`}</p>`.text).toBe("<p><b>&lt;i&gt;</b></p>");
});
