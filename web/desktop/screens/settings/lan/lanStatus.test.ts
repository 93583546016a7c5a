import { describe, expect, it } from "vitest";
import {
  buildPairingUrl,
  fallbackUrls,
  lanStateOf,
  pairingRefusedUntil,
  pinToSend,
  portToSend,
  refusedPairingsText,
} from "./lanStatus";
import { lanStatus, runningStatus } from "./lanTestSupport";
import { readStoredText, writeStoredText } from "./portStorage";

describe("pairing URL", () => {
  it.each([
    ["http://192.168.1.20:8787", "123456", "http://192.168.1.20:8787/?code=123456"],
    ["http://192.168.1.20:8787/", "123456", "http://192.168.1.20:8787/?code=123456"],
    ["http://192.168.1.20:8787", null, "http://192.168.1.20:8787/"],
    ["http://192.168.1.20:8787", "", "http://192.168.1.20:8787/"],
    ["http://192.168.1.20:8787", "12 34&5", "http://192.168.1.20:8787/?code=12%2034%265"],
    [null, "123456", null],
    ["", "123456", null],
  ])("%j with code %j gives %j", (lanUrl, pairCode, expected) => {
    expect(buildPairingUrl(lanStatus({ lanUrl, pairCode }))).toBe(expected);
  });
});

describe("status reading", () => {
  it("offers every address not marked primary as a fallback, in order", () => {
    expect(fallbackUrls(runningStatus()).map((u) => u.host)).toEqual(["10.0.0.5"]);
    const noPrimary = lanStatus({
      lanUrls: [
        { url: "http://a:1", host: "a", interfaceName: null, isPrimary: false },
        { url: "http://b:1", host: "b", interfaceName: "", isPrimary: false },
      ],
    });
    expect(fallbackUrls(noPrimary).map((u) => u.host)).toEqual(["a", "b"]);
  });

  it("names the state, running first", () => {
    expect(lanStateOf(lanStatus({ enabled: true, starting: true }))).toBe("active");
    expect(lanStateOf(lanStatus({ starting: true }))).toBe("starting");
    expect(lanStateOf(lanStatus())).toBe("inactive");
  });
});

describe("what the panel sends", () => {
  it.each([
    ["  ab  ", null],
    ["abc", null],
    [" 1234 ", "1234"],
    ["pin secret", "pin secret"],
  ])("PIN %j sends %j", (pin, sent) => {
    expect(pinToSend(pin)).toBe(sent);
  });

  it.each([
    ["", undefined],
    ["0", undefined],
    ["-5", undefined],
    ["abc", undefined],
    ["80", 80],
    [" 9100 ", 9100],
  ])("port %j sends %j", (text, port) => {
    expect(portToSend(text)).toBe(port);
  });
});

describe("remembered port", () => {
  function memoryStorage(failing = false) {
    const data = new Map<string, string>();
    return {
      data,
      getItem: (key: string) => {
        if (failing) throw new Error("denied");
        return data.get(key) ?? null;
      },
      setItem: (key: string, value: string) => {
        if (failing) throw new Error("full");
        data.set(key, value);
      },
      removeItem: (key: string) => {
        if (failing) throw new Error("denied");
        data.delete(key);
      },
    };
  }

  it("stores the trimmed text, removes a blank one and reads the default when none is kept", () => {
    const storage = memoryStorage();
    expect(readStoredText(storage, "k", "8787")).toBe("8787");
    writeStoredText(storage, "k", " 9100 ");
    expect(storage.data.get("k")).toBe("9100");
    expect(readStoredText(storage, "k", "8787")).toBe("9100");
    writeStoredText(storage, "k", "  ");
    expect(storage.data.has("k")).toBe(false);
    storage.data.set("k", "   ");
    expect(readStoredText(storage, "k", "8787")).toBe("8787");
  });

  it("survives a storage that refuses or is missing", () => {
    expect(() => writeStoredText(memoryStorage(true), "k", "9100")).not.toThrow();
    expect(readStoredText(memoryStorage(true), "k", "8787")).toBe("8787");
    expect(readStoredText(null, "k", "8787")).toBe("8787");
  });
});

describe("refused pairings", () => {
  it.each([
    [null, 1000, null],
    [999, 1000, null],
    [1000, 1000, null],
    [1001, 1000, 1001],
  ])("blocked until %j at %j shows %j", (pairingBlockedUntil, now, expected) => {
    expect(pairingRefusedUntil(lanStatus({ pairingBlockedUntil }), now)).toBe(expected);
  });

  it.each([
    [0, null],
    [1, "1 tentative d'appairage refusée (code ou PIN erroné)"],
    [7, "7 tentatives d'appairage refusées (code ou PIN erroné)"],
  ])("%j failures read %j", (failedPairings, expected) => {
    expect(refusedPairingsText(lanStatus({ failedPairings }))).toBe(expected);
  });
});
