import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class lists; of two conflicting utility classes the later one wins. */
export function joinClassNames(...classLists: ClassValue[]): string {
  return twMerge(clsx(classLists));
}
