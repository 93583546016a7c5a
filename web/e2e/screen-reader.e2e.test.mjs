// The window as a screen reader hears it: its accessibility tree read through the accessibility
// bus (AT-SPI) while the keyboard walks it. Each field is named by its caption alone, never with
// its value or placeholder; the page and the web view's own controls speak French; the client
// search says it is expanded exactly while its list shows.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { readPageControls } from "./desktop.mjs";
import { appDocument, client, invoice, openWithDocument } from "./documents.mjs";
import { makeProfile } from "./harness.mjs";
import { button, keyboardOf, labelled } from "./keyboard.mjs";
import { windowForSuite } from "./window-suite.mjs";

const FIELD_ROLES = new Set(["entry", "password text", "combo box", "check box", "spin button"]);

const sample = () =>
  appDocument({
    clients: [client("client-1", "Amal Bennani", { city: "Kénitra" }), client("client-2", "Youssef Idrissi")],
    invoices: [invoice("0001", "client-1", 100, 30), invoice("0002", "client-2", 50)],
    settings: { ice: "001234567000089", watermark: "COPIE" },
  });

describe("the window through the accessibility bus", () => {
  const app = windowForSuite(makeProfile({ accessible: true }));
  const keys = () => keyboardOf(app.driver);

  /**
   * The page's controls once the tree shows what `ready` looks for (the tree follows the page a
   * moment later): in the dialog named `dialog` when given, else the page's.
   */
  async function controlsWhen(ready, { dialog = null } = {}) {
    let last;
    await app.driver.wait(
      () => {
        last = readPageControls(app.appPid());
        return !last.error && last.scope === dialog && ready(last.controls);
      },
      15_000,
      `the accessibility tree ${dialog ? `of the dialog ${dialog}` : "of the page"}`,
    );
    return last.controls;
  }
  const fields = (controls) => controls.filter((control) => FIELD_ROLES.has(control.role));
  const namesOf = (controls) => fields(controls).map((control) => control.name);
  const named = (name) => (controls) => controls.some((control) => control.name === name);

  test("the settings' fields are named by their captions, filled or empty", async () => {
    await openWithDocument(app.driver, sample(), "/settings");
    const controls = await controlsWhen(named("Langue"));
    assert.deepEqual(namesOf(controls), [
      "Nom de l'entreprise",
      "Téléphone",
      "Ville",
      "Adresse",
      "ICE",
      "RC",
      "Afficher ICE",
      "Afficher RC",
      "Afficher adresse",
      "Préfixe",
      "Format papier",
      "Rappel après",
      "Modèle d'impression par défaut",
      "Note de bas de facture",
      "Filigrane (optionnel)",
      "PIN local",
      "Port LAN",
      "Langue",
    ]);
    // The values are there, as values: not in the names.
    const textOf = (name) => fields(controls).find((control) => control.name === name).text;
    assert.equal(textOf("Ville"), "Casablanca");
    assert.equal(textOf("ICE"), "001234567000089");
  });

  test("the clients screen's dialog names its fields by their captions", async () => {
    await openWithDocument(app.driver, sample(), "/clients");
    await keys().tabTo(button("+ Nouveau client"), "+ Nouveau client");
    await keys().press(Key.ENTER);
    await app.driver.wait(() => keys().focusIs(`el.placeholder === "Nom complet"`), 10_000, "the dialog's name field");
    await keys().press("Nadia Alaoui");
    const controls = await controlsWhen(
      (found) => found.some((control) => control.name === "Nom *" && control.text === "Nadia Alaoui"),
      { dialog: "Nouveau client" },
    );
    assert.deepEqual(namesOf(controls), ["Nom *", "Téléphone", "Adresse", "Ville", "Note"]);
    await keys().press(Key.ESCAPE);
  });

  test("the editor's dialogs name their fields by their captions", async () => {
    await openWithDocument(app.driver, sample(), "/");
    // A new client from the client search: its city starts as "Casablanca".
    await keys().tabTo(labelled("Client à facturer"), "the client search");
    await keys().press("Nadia", Key.ENTER);
    let controls = await controlsWhen(named("Ville"), { dialog: "Nouveau client" });
    assert.deepEqual(namesOf(controls), ["Nom *", "Téléphone", "Adresse", "Ville"]);
    assert.deepEqual(
      fields(controls).map((control) => control.text),
      ["Nadia", "", "", "Casablanca"],
    );
    await keys().press(Key.ESCAPE);

    await keys().tabTo(button("Ajouter item"), "Ajouter item");
    await keys().press(Key.ENTER);
    controls = await controlsWhen(named("Note"), { dialog: "Nouveau item" });
    assert.deepEqual(namesOf(controls), ["Nom *", "Prix unitaire *", "Qté", "Unité", "Note"]);
    await keys().press(Key.ESCAPE);
  });

  test("the payment dialog names its fields by their captions; its file field speaks French", async () => {
    await openWithDocument(app.driver, sample(), "/invoices");
    await keys().tabTo(`el.hasAttribute("data-row-control")`, "the first row");
    await keys().press(Key.ENTER);
    await keys().tabTo(button("+ Paiement"), "+ Paiement");
    await keys().press(Key.ENTER);
    const controls = await controlsWhen(named("Note rapide"), { dialog: "Paiement · FAC-2026-0001" });
    assert.deepEqual(namesOf(controls), ["Montant (MAD)", "Note rapide"]);
    const proof = controls.find((control) => control.name === "Capture ou preuve (optionnel)");
    assert.ok(proof, `the proof field among ${JSON.stringify(controls)}`);
    assert.equal(proof.text, "aucun fichier sélectionné");
    await keys().tabTo(button("Annuler"), "Annuler");
    await keys().press(Key.ENTER);
  });

  test("the editor's fields are named by their captions, and the page says it is French", async () => {
    await openWithDocument(app.driver, sample(), "/invoices/0001/edit");
    const controls = await controlsWhen(named("Numéro WhatsApp"));
    const names = namesOf(controls);
    for (const name of ["Date:", "Description ligne 1", "Montant ligne 1", "Note", "Format papier"]) {
      assert.ok(names.includes(name), `${name} among ${JSON.stringify(names)}`);
    }
    assert.equal(await app.driver.executeScript("return document.documentElement.lang"), "fr");
  });

  test("the client search is expanded exactly while its list shows", async () => {
    await openWithDocument(app.driver, sample(), "/");
    const search = (controls) => controls.find((control) => control.name === "Client à facturer");
    const listShown = () => app.driver.executeScript(`return document.querySelector(".client-drop") !== null`);
    // Reached by Tab, the field opens its list and says so.
    await keys().tabTo(labelled("Client à facturer"), "the client search");
    await controlsWhen((found) => ["focused", "expanded"].every((state) => search(found)?.states.includes(state)));
    assert.equal(await listShown(), true);

    await keys().press(Key.ESCAPE);
    await controlsWhen((found) => search(found) && !search(found).states.includes("expanded"));
    assert.equal(await listShown(), false);

    await keys().press("Amal");
    await controlsWhen((found) => search(found)?.states.includes("expanded"));
    assert.equal(await listShown(), true);
  });
});
