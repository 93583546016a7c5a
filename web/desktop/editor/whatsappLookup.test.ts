import { describe, expect, it } from "vitest";
import { client } from "../store/document/testSupport";
import {
  canSendTo,
  collapseLookupText,
  phoneDigits,
  rankWhatsappSuggestions,
  resolveWhatsappTarget,
} from "./whatsappLookup";

const at = (day: number) => `2026-01-${String(day).padStart(2, "0")}T10:00:00.000Z`;
const clients = [
  client("c-1", "Amal Berrada", { phone: "06 12 34 56 78", createdAt: at(1) }),
  client("c-2", "Amal Idrissi", { phone: "0699887766", createdAt: at(2) }),
  client("c-3", "Karim", { phone: "0522 11 22 33", createdAt: at(3) }),
  client("c-4", "Sans numéro", { phone: "  ", createdAt: at(9) }),
  client("c-5", "Youssef", { phone: "0661000000", createdAt: at(5) }),
  client("c-6", "Zineb", { phone: "0662000000", createdAt: at(6) }),
  client("c-7", "Hamza", { phone: "0663000000", createdAt: at(7) }),
  client("c-8", "Badr", { phone: "0664000000", createdAt: at(8) }),
];
const ids = (list: { id: string }[]) => list.map((c) => c.id);

describe("lookup texts", () => {
  it("collapses white space and case, and keeps only digits of a phone", () => {
    expect(collapseLookupText("  Amal \t  BERRADA ")).toBe("amal berrada");
    expect(collapseLookupText(" École  TAZI")).toBe("ecole tazi");
    expect(phoneDigits("+212 6-12 34")).toBe("21261234");
  });
});

describe("suggestions", () => {
  it("with an empty query list the chosen client first, then the latest created with a phone, six at most", () => {
    expect(ids(rankWhatsappSuggestions("  ", clients, "c-1"))).toEqual(["c-1", "c-8", "c-7", "c-6", "c-5", "c-3"]);
  });

  it("ranks exact, prefix and contained matches by name, phone and digits", () => {
    expect(ids(rankWhatsappSuggestions("amal", clients, ""))).toEqual(["c-2", "c-1"]); // both prefix: latest first
    expect(ids(rankWhatsappSuggestions("Amal Berrada", clients, ""))).toEqual(["c-1"]); // exact; the other name does not start so
    expect(ids(rankWhatsappSuggestions("0612345678", clients, ""))).toEqual(["c-1"]); // digits equal
    expect(ids(rankWhatsappSuggestions("0522", clients, ""))).toEqual(["c-3"]); // phone prefix
    expect(ids(rankWhatsappSuggestions("1122", clients, ""))).toEqual(["c-3"]); // digits contained
    expect(ids(rankWhatsappSuggestions("rim", clients, ""))).toEqual(["c-3"]); // name contained
  });

  it("keeps the chosen client with 25 when nothing of it matches, and never lists clients without a phone", () => {
    expect(ids(rankWhatsappSuggestions("0999", clients, "c-6"))).toEqual(["c-6"]);
    expect(ids(rankWhatsappSuggestions("sans", clients, "c-4"))).toEqual([]);
  });

  it("breaks ties by creation, then by name", () => {
    const twins = [client("a", "Brahim", { createdAt: at(1) }), client("b", "Adil", { createdAt: at(1) })];
    expect(ids(rankWhatsappSuggestions("", twins, ""))).toEqual(["b", "a"]);
  });
});

describe("send target", () => {
  it.each([
    ["", "06 12 34 56 78", "06 12 34 56 78"], // the chosen client's phone
    ["  0611 223344 ", "0522", "0611 223344"], // a typed number as typed
    ["amal  berrada", "", "06 12 34 56 78"], // an exact name, although another name contains it
    ["Amal", "", "Amal"], // shared by two: stays unsendable
    ["kar", "", "0522 11 22 33"], // one match
    ["1122", "", "0522 11 22 33"], // digits of one phone
    ["nobody", "", "nobody"],
    ["sans numéro", "", "sans numéro"], // a name without a phone gives nothing
  ])("%j (chosen phone %j) goes to %j", (text, chosenPhone, target) => {
    expect(resolveWhatsappTarget(text, clients, chosenPhone)).toBe(target);
  });

  it("needs eight digits to send", () => {
    expect(canSendTo("0611 2233")).toBe(true);
    expect(canSendTo("0611 223")).toBe(false);
    expect(canSendTo("Amal")).toBe(false);
  });
});
