// The "About the model" panel: the whole of docs/MODEL.md (copied beside the page as model.md),
// every section under its heading, shown through a small markdown reader of the forms that file
// uses: headings, paragraphs, lists ("- " and "1. "), tables, `code` (``code`` where it holds a
// backtick), **strong** and *emphasis*. Every text goes into the page as a text node, never as
// markup.

// The inline forms of one line of text, as nodes: `code`, then **strong** and *emphasis* outside
// code. An unclosed mark stays as it is written.
export function inline(text) {
  const nodes = [];
  const pattern = /`` ?(.+?) ?``|`([^`]+)`|\*\*(.+?)\*\*|\*([^*\s](?:[^*]*[^*\s])?)\*/g;
  let at = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > at)
      nodes.push(document.createTextNode(text.slice(at, match.index)));
    let node;
    if (match[1] !== undefined || match[2] !== undefined) {
      node = document.createElement('code');
      node.textContent = match[1] ?? match[2];
    } else {
      node = document.createElement(match[3] !== undefined ? 'strong' : 'em');
      node.append(...inline(match[3] ?? match[4]));
    }
    nodes.push(node);
    at = match.index + match[0].length;
  }
  if (at < text.length)
    nodes.push(document.createTextNode(text.slice(at)));
  return nodes;
}

const cells = (line) => line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|')
    .map((cell) => cell.trim());
const isRule = (line) => /^\s*\|?(\s*:?-+:?\s*\|)+\s*:?-*:?\s*$/.test(line);
const listItem = /^\s*(?:[-*]|\d+\.)\s+/;

function table(rows) {
  const box = document.createElement('table');
  const head = document.createElement('thead');
  const body = document.createElement('tbody');
  rows.forEach((row, index) => {
    const line = document.createElement('tr');
    for (const text of cells(row)) {
      const cell = document.createElement(index === 0 ? 'th' : 'td');
      cell.append(...inline(text));
      line.append(cell);
    }
    (index === 0 ? head : body).append(line);
  });
  box.append(head, body);
  return box;
}

// The block forms of the lines, as elements. A paragraph or a list item goes on over the lines
// that follow it up to a blank line or the next block; a table is a head row, a rule row and its
// rows; comments (<!-- ... --> on a line of their own) are left out.
export function render(lines) {
  const blocks = [];
  let index = 0;
  const blank = (line) => line.trim() === '';
  const startsBlock = (at) => blank(lines[at]) || /^#{1,6}\s/.test(lines[at]) ||
      listItem.test(lines[at]) || lines[at].trimStart().startsWith('|') ||
      /^\s*<!--.*-->\s*$/.test(lines[at]);
  const gather = (text) => {
    const parts = [text];
    while (index < lines.length && !startsBlock(index))
      parts.push(lines[index++].trim());
    return parts.join(' ');
  };
  while (index < lines.length) {
    const line = lines[index];
    const heading = /^(#{1,6})\s+(.*)$/.exec(line);
    if (blank(line) || /^\s*<!--.*-->\s*$/.test(line)) {
      ++index;
    } else if (heading) {
      const element = document.createElement(`h${Math.min(heading[1].length + 1, 6)}`);
      element.append(...inline(heading[2].trim()));
      blocks.push(element);
      ++index;
    } else if (line.trimStart().startsWith('|') && index + 1 < lines.length &&
               isRule(lines[index + 1])) {
      const rows = [line];
      index += 2;
      while (index < lines.length && lines[index].trimStart().startsWith('|'))
        rows.push(lines[index++]);
      blocks.push(table(rows));
    } else if (listItem.test(line)) {
      const list = document.createElement(/^\s*\d/.test(line) ? 'ol' : 'ul');
      while (index < lines.length && listItem.test(lines[index])) {
        const item = document.createElement('li');
        const first = lines[index++].replace(listItem, '');
        item.append(...inline(gather(first)));
        list.append(item);
      }
      blocks.push(list);
    } else {
      ++index;
      const paragraph = document.createElement('p');
      paragraph.append(...inline(gather(line.trim())));
      blocks.push(paragraph);
    }
  }
  return blocks;
}

// Fills the panel with the file at the address and returns true. A file that cannot be read says
// so in the panel (false).
export async function showModelText(panel, address) {
  const say = (text) => {
    const line = document.createElement('p');
    line.textContent = text;
    panel.replaceChildren(line);
    return false;
  };
  let text;
  try {
    const response = await fetch(address);
    if (!response.ok)
      return say(`The model's description (${address}) could not be read: ${response.status}.`);
    text = await response.text();
  } catch (error) {
    return say(`The model's description (${address}) could not be read: ${error.message}.`);
  }
  panel.replaceChildren(...render(text.split(/\r?\n/)));
  return true;
}
