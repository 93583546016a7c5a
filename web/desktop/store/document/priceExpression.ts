// Evaluates a typed price ("2*150+40", "1 500 dh", Arabic-Indic digits) into dirhams.
// Pure: no state, no locale, no clock.
import { roundMoney } from "./money";

export interface PriceEvaluation {
  amount: number;
  isValid: boolean;
}

export type Operator = "+" | "-" | "*" | "/";

export type PriceToken =
  | { type: "number"; value: number }
  | { type: "operator"; value: Operator }
  | { type: "paren"; value: "(" | ")" }
  // A sign written right before "(": applies to the group's value as a whole.
  | { type: "sign"; value: "-" | "+" };

type TokenizerState = "start" | "number" | "operator" | "open" | "close";

const INVALID: PriceEvaluation = Object.freeze({ amount: 0, isValid: false }) as PriceEvaluation;

export function foldArabicDigits(text: string): string {
  return text.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (digit) => {
    const code = digit.charCodeAt(0);
    return String(code - (code <= 0x0669 ? 1632 : 1776));
  });
}

const BIDI_MARKS = /[\u200E\u200F\u061C\u202A-\u202E\u2066-\u2069]/g;
const CURRENCY_MARKS = /(?:d\.?h\.?s?|mad|dirhams?|\u062f\.?\s*\u0645\.?|\u062f\u0631\u0647\u0645)/giu;
// Tab, line ends, every Unicode space separator, U+2028, U+2029 and U+FEFF.
const WHITE_SPACE = /[\t\n\v\f\r\p{Zs}\u2028\u2029\uFEFF]/gu;

export function normalizePriceText(text: string): string {
  let result = foldArabicDigits(text)
    .replace(BIDI_MARKS, "")
    .replace(/[\u00A0\u202F]/g, " ")
    .replace(/\u060C/g, ",")
    .replace(/\u066B/g, ".")
    .replace(/\u066C/g, "")
    .replace(/[xX\u00D7]/g, "*")
    .replace(/\u00F7/g, "/")
    .replace(CURRENCY_MARKS, "")
    .replace(/,/g, ".");
  if (result.startsWith("=")) result = result.slice(1);
  return result.replace(WHITE_SPACE, "");
}

const ALLOWED = /^[0-9+\-*/.()]*$/;

const isDigitOrDot = (ch: string | undefined) => ch !== undefined && ((ch >= "0" && ch <= "9") || ch === ".");

/** Reads the literal starting at `start`; null when it has no digit, two dots or no finite value. */
function readLiteral(text: string, start: number): { value: number; end: number } | null {
  let end = start;
  while (isDigitOrDot(text[end])) end++;
  const literal = text.slice(start, end);
  if (!/[0-9]/.test(literal) || literal.indexOf(".") !== literal.lastIndexOf(".")) return null;
  const value = Number(literal);
  return Number.isFinite(value) ? { value, end } : null;
}

const inOperandPosition = (state: TokenizerState) => state === "start" || state === "operator" || state === "open";

export function tokenizePriceExpression(text: string): PriceToken[] | null {
  const tokens: PriceToken[] = [];
  let state: TokenizerState = "start";
  let signPending = false; // a group sign was just read; "(" must follow
  let i = 0;
  while (i < text.length) {
    const ch = text[i] as string;
    if (signPending && ch !== "(") return null;
    if (isDigitOrDot(ch)) {
      const literal = readLiteral(text, i);
      if (!literal) return null;
      tokens.push({ type: "number", value: literal.value });
      i = literal.end;
      state = "number";
      continue;
    }
    if ((ch === "+" || ch === "-") && inOperandPosition(state)) {
      if (text[i + 1] === "(") {
        tokens.push({ type: "sign", value: ch });
        signPending = true;
        i++;
        continue;
      }
      const literal = isDigitOrDot(text[i + 1]) ? readLiteral(text, i + 1) : null;
      if (!literal) return null;
      tokens.push({ type: "number", value: ch === "-" ? -literal.value : literal.value });
      i = literal.end;
      state = "number";
      continue;
    }
    if (ch === "+" || ch === "-" || ch === "*" || ch === "/") {
      if (inOperandPosition(state)) return null;
      tokens.push({ type: "operator", value: ch });
      state = "operator";
    } else if (ch === "(") {
      if (!inOperandPosition(state)) return null;
      tokens.push({ type: "paren", value: "(" });
      signPending = false;
      state = "open";
    } else if (ch === ")") {
      if (state !== "number" && state !== "close") return null;
      tokens.push({ type: "paren", value: ")" });
      state = "close";
    } else {
      return null;
    }
    i++;
  }
  if (state === "operator" || state === "open" || signPending) return null;
  return tokens;
}

const PRECEDENCE: Record<Operator, number> = { "+": 1, "-": 1, "*": 2, "/": 2 };

// On the stack, an "(" remembers the sign written before it; ")" then emits that sign as a
// postfix "negate" (a "sign" token) right after the group's value.
type StackEntry = { kind: "operator"; value: Operator } | { kind: "open"; sign: "+" | "-" | null };

export function toPostfix(tokens: readonly PriceToken[]): PriceToken[] | null {
  const output: PriceToken[] = [];
  const stack: StackEntry[] = [];
  let sign: "+" | "-" | null = null;
  for (const token of tokens) {
    if (token.type === "number") {
      output.push(token);
    } else if (token.type === "sign") {
      sign = token.value;
    } else if (token.type === "operator") {
      for (
        let top = stack.at(-1);
        top?.kind === "operator" && PRECEDENCE[top.value] >= PRECEDENCE[token.value];
        top = stack.at(-1)
      ) {
        output.push({ type: "operator", value: top.value });
        stack.pop();
      }
      stack.push({ kind: "operator", value: token.value });
    } else if (token.value === "(") {
      stack.push({ kind: "open", sign });
      sign = null;
    } else {
      let top = stack.pop();
      while (top && top.kind === "operator") {
        output.push({ type: "operator", value: top.value });
        top = stack.pop();
      }
      if (!top) return null;
      if (top.sign === "-") output.push({ type: "sign", value: "-" });
    }
  }
  for (let top = stack.pop(); top; top = stack.pop()) {
    if (top.kind === "open") return null;
    output.push({ type: "operator", value: top.value });
  }
  return output;
}

export function evaluatePostfix(postfix: readonly PriceToken[]): number {
  const stack: number[] = [];
  for (const token of postfix) {
    if (token.type === "number") {
      stack.push(token.value);
    } else if (token.type === "sign") {
      const value = stack.pop();
      if (value === undefined) return Number.NaN;
      stack.push(token.value === "-" ? -value : value);
    } else if (token.type === "operator") {
      const right = stack.pop();
      const left = stack.pop();
      if (right === undefined || left === undefined) return Number.NaN;
      switch (token.value) {
        case "+":
          stack.push(left + right);
          break;
        case "-":
          stack.push(left - right);
          break;
        case "*":
          stack.push(left * right);
          break;
        case "/":
          if (Math.abs(right) < 1e-12) return Number.NaN;
          stack.push(left / right);
          break;
      }
    } else {
      return Number.NaN;
    }
  }
  return stack.length === 1 ? (stack[0] as number) : Number.NaN;
}

export function evaluatePriceExpression(text: string): PriceEvaluation {
  const normalized = normalizePriceText(String(text ?? ""));
  if (normalized === "") return { amount: 0, isValid: true };
  if (!ALLOWED.test(normalized)) return INVALID;
  const tokens = tokenizePriceExpression(normalized);
  if (!tokens) return INVALID;
  const postfix = toPostfix(tokens);
  if (!postfix) return INVALID;
  const value = evaluatePostfix(postfix);
  if (!Number.isFinite(value)) return INVALID;
  return { amount: roundMoney(value), isValid: true };
}
