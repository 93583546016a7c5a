// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { FACE_LOOKUP_DELAY_MS, ToastFaceLookup } from "./ToastFaceLookup";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it("lays a toast-styled sample out once, after start, and leaves nothing in the page", () => {
  vi.useFakeTimers();
  const layouts = vi.spyOn(HTMLElement.prototype, "offsetWidth", "get");
  const { container } = render(<ToastFaceLookup />);
  act(() => void vi.advanceTimersByTime(FACE_LOOKUP_DELAY_MS - 1));
  expect(layouts).not.toHaveBeenCalled();
  act(() => void vi.advanceTimersByTime(1));
  expect(layouts).toHaveBeenCalledTimes(1);
  const sample = layouts.mock.contexts[0] as HTMLElement;
  expect(sample.matches("[data-sonner-toaster]")).toBe(true);
  expect(sample.querySelector("[data-sonner-toast] [data-title]")).not.toBeNull();
  expect(container.innerHTML).toBe("");
});
