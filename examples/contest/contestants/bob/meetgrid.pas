{ Two walkers on a grid: the first cell both reach in the same least number of steps.
  The classic slip: a walker moves along rows and columns only, never diagonally. }
program meetgrid;

var
  g: array[0..102, 0..102] of char;
  dist: array[0..1, 0..102, 0..102] of integer;
  qi, qj: array[0..10608] of integer;
  n, m, i, j, best, bi, bj: integer;
  line: string;
  f: text;

procedure wave(mark: char; w: integer);
const
  di: array[0..3] of integer = (-1, 0, 0, 1);
  dj: array[0..3] of integer = (0, -1, 1, 0);
var
  i, j, k, si, sj, head, tail, r, c, ti, tj: integer;
begin
  si := 0; sj := 0;
  for i := 0 to n + 1 do
    for j := 0 to m + 1 do
      dist[w, i, j] := -1;
  for i := 1 to n do
    for j := 1 to m do
      if g[i, j] = mark then begin si := i; sj := j end;
  if si = 0 then exit;
  dist[w, si, sj] := 0;
  head := 0; tail := 1;
  qi[0] := si; qj[0] := sj;
  while head < tail do begin
    r := qi[head]; c := qj[head]; head := head + 1;
    for k := 0 to 3 do begin
      ti := r + di[k]; tj := c + dj[k];
      if (ti >= 1) and (ti <= n) and (tj >= 1) and (tj <= m) and (g[ti, tj] <> 'X')
         and (dist[w, ti, tj] < 0) then begin
        dist[w, ti, tj] := dist[w, r, c] + 1;
        qi[tail] := ti; qj[tail] := tj; tail := tail + 1
      end
    end
  end
end;

begin
  assign(f, 'meet.in');
  reset(f);
  readln(f, n, m);
  for i := 1 to n do begin
    for j := 1 to m do g[i, j] := 'X';
    if not eof(f) then begin
      readln(f, line);
      for j := 1 to m do
        if j <= length(line) then g[i, j] := line[j] else g[i, j] := '.'
    end
  end;
  close(f);
  wave('R', 0);
  wave('J', 1);
  best := -1; bi := 0; bj := 0;
  for i := 1 to n do
    for j := 1 to m do
      if (dist[0, i, j] >= 0) and (dist[0, i, j] = dist[1, i, j])
         and ((best < 0) or (dist[0, i, j] < best)) then begin
        best := dist[0, i, j]; bi := i; bj := j
      end;
  assign(f, 'meet.out');
  rewrite(f);
  if best < 0 then writeln(f, '256 0 0') else writeln(f, best + 1, ' ', bi, ' ', bj);
  close(f)
end.
