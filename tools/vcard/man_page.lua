-- Makes a program's man page of its part of docs/ (program_help.cmake runs pandoc with it,
-- -M program=NAME): of a table of programs (its first heading "Program") only the row of the
-- page's program is kept, and set out as a list of its headings, so that a page holds no other
-- program's row and no table wider than the terminal.
local function text(blocks)
  return pandoc.utils.stringify(blocks)
end

local function row_of(program, cell)
  local first = text(cell.contents)
  return first == program or first:sub(1, #program + 1) == program .. " "
end

local function one_program(tbl, program)
  local head = tbl.head.rows[1]
  if not head or text(head.cells[1].contents) ~= "Program" then
    return nil
  end
  for _, body in ipairs(tbl.bodies) do
    for _, row in ipairs(body.body) do
      if row_of(program, row.cells[1]) then
        local items = {}
        for i, cell in ipairs(row.cells) do
          local heading = text(head.cells[i].contents)
          local contents = cell.contents
          -- A long command is a block of its own, where it may run past the margin alone.
          local code = #contents == 1 and contents[1].t == "Plain" and #contents[1].content == 1 and
                       contents[1].content[1].t == "Code" and contents[1].content[1].text
          if code and #code > 40 then
            contents = {pandoc.CodeBlock(code)}
          end
          table.insert(items, {{pandoc.Str(heading)}, {contents}})
        end
        return pandoc.DefinitionList(items)
      end
    end
  end
  return {}
end

-- pandoc's man pages give a table of relative widths 70 columns and tbl puts 3 between
-- columns, all past the page's indent of 7: the widths are scaled to keep it within 80.
local function within_80(tbl)
  local n, sum = #tbl.colspecs, 0
  for _, spec in ipairs(tbl.colspecs) do
    if type(spec[2]) ~= "number" then
      return tbl
    end
    sum = sum + spec[2]
  end
  local target = (70 - 3 * (n - 1) - 2) / 70
  for i, spec in ipairs(tbl.colspecs) do
    tbl.colspecs[i] = {spec[1], spec[2] / sum * target}
  end
  return tbl
end

function Pandoc(doc)
  local program = doc.meta.program and text(doc.meta.program)
  if not program then
    return doc
  end
  local blocks = {}
  for _, b in ipairs(doc.blocks) do
    if b.t == "Table" then
      local kept = one_program(b, program)
      if kept == nil then
        table.insert(blocks, within_80(b))
      elseif kept.t then
        table.insert(blocks, kept)
      end
    else
      table.insert(blocks, b)
    end
  end
  doc.blocks = blocks
  return doc
end
