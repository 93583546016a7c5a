import { describe, expect, it } from "vitest";
import { frenchReason, noticeText } from "./saveStatus";

/** A refusal as the shell hands it to the page. */
const refusal = (message: string, kind?: string) => Object.assign(new Error(message), kind ? { kind } : {});

describe("frenchReason", () => {
  it.each([
    ["database is locked", "busy", "la base de données est occupée par un autre programme"],
    ["database table is locked", "busy", "la base de données est occupée par un autre programme"],
    ["database or disk is full", "disk_full", "le disque est plein"],
    ["attempt to write a readonly database", "read_only", "le fichier de données est en lecture seule"],
    [
      "The database is read-only: /data/pelmacori.db-shm cannot be written (immutable)",
      "read_only",
      "le fichier de données est en lecture seule",
    ],
    [
      "unable to open database file: /data/pelmacori.db",
      "cannot_open",
      "le fichier de données ne peut pas être ouvert",
    ],
    ["no such table: app_state_store", "cannot_open", "le fichier de données ne peut pas être ouvert"],
    ["State database is not initialized", "cannot_open", "le fichier de données ne peut pas être ouvert"],
    ["database disk image is malformed", "damaged", "le fichier de données est endommagé"],
    ["disk I/O error", "io_error", "le disque a refusé l'écriture"],
  ])("words %j (%s) by its kind", (message, kind, french) => {
    expect(frenchReason(refusal(message, kind))).toBe(french);
  });

  it("names a refusal without a known kind by its text, whatever the text says", () => {
    expect(frenchReason(refusal("Stored state_json is not text"))).toBe(
      "le stockage a répondu : Stored state_json is not text",
    );
    expect(frenchReason(refusal("database is locked"))).toBe("le stockage a répondu : database is locked");
    expect(frenchReason(refusal("disk I/O error", "other"))).toBe("le stockage a répondu : disk I/O error");
    expect(frenchReason(refusal("x", "toString"))).toBe("le stockage a répondu : x");
  });

  it("puts the reason in the lasting notice", () => {
    const reason = frenchReason(refusal("database disk image is malformed", "damaged"));
    expect(noticeText({ status: "failed", reason, retryInMs: 1000, keptOnComputer: true })?.title).toBe(
      "Modifications non enregistrées : le fichier de données est endommagé.",
    );
  });
});
