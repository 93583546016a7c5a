import { describe, expect, it } from "vitest";
import { clientSearchTexts, foldSearchText, searchKeyOf } from "./searchFold";
import { client } from "./testSupport";

describe("search folding", () => {
  it.each([
    ["École Tazi", "ecole tazi"],
    ["HÔTEL", "hotel"],
    ["Hôtel", "hotel"],
    // Already decomposed text (as some keyboards and pasted texts give) folds the same.
    ["Hote\u0302l", "hotel"],
    ["Fès Çà ÏÑ", "fes ca in"],
    ["İstanbul", "istanbul"],
    ["0612 34", "0612 34"],
    ["مكتبة", "مكتبة"],
    ["  two  blanks  ", "  two  blanks  "],
  ])("%j folds to %j", (text, folded) => {
    expect(foldSearchText(text)).toBe(folded);
  });

  it("a search key is trimmed and folded, so typed and stored texts meet", () => {
    expect(searchKeyOf("  Ecole TAZI ")).toBe("ecole tazi");
    expect(foldSearchText("École Tazi SARL").includes(searchKeyOf("ecole tazi"))).toBe(true);
  });

  it("folds a client's name and city once per record, and reads odd values as text", () => {
    const amal = client("c-1", "Amal Bérrada", { city: "Fès" });
    const first = clientSearchTexts(amal);
    expect(first).toEqual({ name: "amal berrada", city: "fes" });
    expect(clientSearchTexts(amal)).toBe(first);
    const changed = { ...amal, fullName: "Amal Idrissi" };
    expect(clientSearchTexts(changed).name).toBe("amal idrissi");
    const odd = { ...amal, fullName: 42, city: null } as unknown as typeof amal;
    expect(clientSearchTexts(odd)).toEqual({ name: "42", city: "" });
  });
});
