-- The driving logs: a private bucket (no public address), a size limit, and
-- the one content type the program sends. A customer adds files under their
-- own folder ("<user id>/…") and can neither read, replace nor delete any
-- file, theirs included: a log is for the shop. Staff read every file.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('logs', 'logs', false, 52428800, array['application/octet-stream'])
on conflict (id) do update
  set public = excluded.public,
      file_size_limit = excluded.file_size_limit,
      allowed_mime_types = excluded.allowed_mime_types;

create policy "customers add logs to their own folder" on storage.objects for insert to authenticated
  with check (
    bucket_id = 'logs'
    and (storage.foldername(name))[1] = (select auth.uid())::text
    and cardinality(storage.foldername(name)) = 1
  );

create policy "staff read logs" on storage.objects for select to authenticated
  using (bucket_id = 'logs' and (select private.is_staff()));
